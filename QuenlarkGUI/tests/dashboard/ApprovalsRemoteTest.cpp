// The approvals screen in remote mode against the cloud stand-in on
// loopback: the pending rows of the shape feed are listed with source
// "electric", an approval writes its decision through the write route, the
// row leaves the pending list through the feed, and the history shows it
// "APPROVED". The provider under the client is remote mode's own over the
// live stores; the approval acts in the repository of its run's workspace.

#include "dashboard/ApprovalsViewModel.h"

#include "bridge/QuenlarkRuntime.h"
#include "bridge/QuenlarkSessionLifecycle.h"
#include "bridge/RuntimeSession.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "remote/StoreRemoteProvider.h"
#include "support/ScriptedDispatcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;

namespace {

// quenlark-cloud on a free loopback port, stopped with the object.
class CloudService {
public:
    CloudService() {
        m_process.setProgram(QString::fromUtf8(QUENLARK_CLOUD_BIN));
        m_process.setArguments({"--port", "0", "--live-timeout-ms", "1000", "--token", "test-token"});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        (void)QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 10000);
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        const int colon = line.lastIndexOf(':');
        if (line.contains("listening") && colon > 0)
            m_port = line.mid(colon + 1).toUShort();
    }
    ~CloudService() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    bool addRows(const QString &table, const json &rows) {
        QNetworkRequest request(QUrl(QString::fromStdString(baseUrl()) + "/__admin/rows/" + table));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.post(request, QByteArray::fromStdString(rows.dump()));
        (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status >= 200 && status < 300;
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
};

} // namespace

TEST(ApprovalsRemote, ApproveWritesTheDecisionAndTheFeedMovesTheRow) {
    CloudService cloud;
    ASSERT_NE(cloud.port(), 0);
    const auto nowSeconds = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(cloud.addRows("approvals", json::array({{{"approval_id", "ap-1"},
                                                         {"run_id", "run-1"},
                                                         {"node_id", "deploy-gate"},
                                                         {"status", "pending"},
                                                         {"created_at", (nowSeconds - 120) * 1000}},
                                                        {{"approval_id", "ap-2"},
                                                         {"run_id", "run-2"},
                                                         {"node_id", "review-gate"},
                                                         {"status", "pending"},
                                                         {"created_at", (nowSeconds - 60) * 1000}}})));
    ASSERT_TRUE(cloud.addRows("workspaces", json::array({{{"workspace_id", "ws-1"},
                                                          {"repo_owner", "acme"},
                                                          {"repo_name", "app"},
                                                          {"name", "one"},
                                                          {"status", "running"}}})));
    ASSERT_TRUE(
        cloud.addRows("workflow_runs",
                      json::array({{{"run_id", "run-1"}, {"workspace_id", "ws-1"}, {"status", "waiting_approval"}}})));

    auto runtime = QuenlarkRuntime::create([] {
        return std::optional<QuenlarkCredentials>(QuenlarkCredentials{"test-token", {}, {}});
    });
    ASSERT_TRUE(runtime);
    auto session = RuntimeSession::connect(
        **runtime, EngineConfig{"default", cloud.baseUrl(), std::nullopt, std::nullopt, std::nullopt, 64});
    ASSERT_TRUE(session);
    auto provider =
        std::make_unique<StoreRemoteProvider>(QuenlarkSessionLifecycle::adopt(*session, std::chrono::seconds(10)));
    QuenlarkStore *store = provider->lifecycle()->store();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return store->approvals()->pending().size() == 2 && store->runs()->rows().size() == 1 &&
                   provider->repoOfApproval("ap-1", "run-1").has_value();
        },
        20000));

    QuenlarkClient client(std::string("/tmp"), std::make_shared<testsupport::ScriptedDispatcher>());
    client.setRemoteProvider(provider.get());
    AppNotifications toasts(nullptr);
    ApprovalsViewModel model(&client, &toasts);

    QCoro::waitFor(model.refresh());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    const auto listed = model.displayedApprovals();
    ASSERT_EQ(listed.size(), 2u);
    for (const auto &approval : listed)
        EXPECT_EQ(approval.source, std::optional<std::string>("electric"));
    std::set<std::string> ids{listed[0].id, listed[1].id};
    EXPECT_EQ(ids, (std::set<std::string>{"ap-1", "ap-2"}));

    model.select(QStringLiteral("ap-1"));
    QStringList rows;
    for (const auto &row : model.detail()["rows"].toList())
        rows << row.toMap()["label"].toString() + "=" + row.toMap()["value"].toString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Source=ELECTRIC")));
    EXPECT_TRUE(rows.filter(QStringLiteral("Wait Time=2m")).size() == 1) << rows.join(", ").toStdString();

    model.approveSelected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 30000));
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    ASSERT_EQ(model.displayedApprovals().size(), 1u);
    EXPECT_EQ(model.displayedApprovals()[0].id, "ap-2");
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].title + ": " + toasts.toasts()[0].message,
              QStringLiteral("Approval granted: deploy-gate (run-1)"));

    model.toggleHistory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    ASSERT_EQ(model.decisions().size(), 1u);
    EXPECT_EQ(model.decisions()[0].id, "ap-1");
    EXPECT_EQ(model.selectedId(), std::optional<std::string>("ap-1"));
    const QModelIndex row = model.rowsModel()->index(0, 0);
    EXPECT_EQ(row.data(ApprovalListRow::ActionTextRole).toString(), QStringLiteral("APPROVED"));
    EXPECT_EQ(row.data(ApprovalListRow::ColorNameRole).toString(), QStringLiteral("success"));
    EXPECT_FALSE(model.detail()["showActions"].toBool());

    client.setRemoteProvider(nullptr);
    provider.reset();
}
