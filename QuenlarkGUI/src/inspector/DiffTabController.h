#pragma once
// DiffTabController: what the diff tab's view decides. It owns the tab's
// DiffTabModel, derives the request of the store's selected task node (its
// run, its task's node id and its iteration, 0 when absent or negative),
// loads it when the tab appears and whenever the run, node or iteration
// changes, and cancels the running load when the tab leaves the screen. A
// node without task information has no request: the diff is unavailable.
// Main thread.

#include "devtools/DevToolsStore.h"
#include "inspector/DiffTabModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

class DiffTabController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DiffTabController is built by the inspector's host")
    Q_PROPERTY(Quenlark::DiffTabModel *model READ model CONSTANT)
    Q_PROPERTY(bool hasRequest READ hasRequest NOTIFY requestChanged)
    Q_PROPERTY(bool modalPresented READ modalPresented WRITE setModalPresented NOTIFY modalPresentedChanged)

public:
    DiffTabController(DevToolsStore *store, std::shared_ptr<NodeDiffFetching> fetcher, QObject *parent = nullptr);

    DiffTabModel *model() const { return m_model; }
    std::optional<DiffTabRequest> currentRequest() const;
    // "<run>|<node>|<iteration>", none without a request.
    std::optional<std::string> requestKey() const;
    bool hasRequest() const { return currentRequest().has_value(); }
    bool modalPresented() const { return m_modalPresented; }
    void setModalPresented(bool on);

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

signals:
    void requestChanged();
    void modalPresentedChanged();

private:
    void storeChanged();
    void loadCurrentRequest();

    QPointer<DevToolsStore> m_store;
    DiffTabModel *m_model = nullptr;
    std::optional<std::string> m_seenKey;
    bool m_onScreen = false;
    bool m_modalPresented = false;
};

} // namespace Quenlark
