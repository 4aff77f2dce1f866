/*
 * Keeps the encoded token document in the desktop keyring, or hands every operation to a file
 * store when there is no keyring service. The first call that needs to know probes the session
 * bus, and that choice then holds for the object's lifetime. On the keyring path each operation
 * configures a QtKeychain job, awaits it through finished() and translates its error code. The
 * keyring and file paths share TokenJSON's document format.
 */
#include "remote/KeychainTokenStore.h"

#include "remote/TokenJSON.h"

#include "foundation/CategoryLogger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace Quenlark {

namespace {
const QString secretsName = QStringLiteral("org.freedesktop.secrets");

// Runs a started job to its end; the job deletes itself afterwards.
QCoro::Task<> finished(QKeychain::Job *job) {
    // With automatic deletion off, the time of deletion is decided below, after the wait.
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // deleteLater() acts only when the event loop runs again, so the caller can still read the
    // job's error and text on resuming. It must do so before it suspends again.
    if (guard)
        guard->deleteLater();
}
} // namespace

KeychainTokenStore::KeychainTokenStore(QString service, QString account, QString fallbackPath)
    : m_service(std::move(service)), m_account(std::move(account)),
      m_fallback(std::make_unique<FileTokenStore>(std::move(fallbackPath))) {}

bool KeychainTokenStore::secretServiceAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(secretsName))
        return true;
    // A service that is not running but can be activated counts as available, since the bus starts
    // it on the first call.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(secretsName);
}

bool KeychainTokenStore::usesFileFallback() {
    if (!m_checked) {
        // Set before the probe so that the probe and its warning happen once; a service that
        // appears later is not picked up.
        m_checked = true;
        if (secretServiceAvailable()) {
            // The constructor always fills m_fallback, so only after this check does its being
            // null mean that the keyring is in use.
            m_fallback.reset();
        } else {
            CategoryLogger::state().log(LogLevel::warning,
                                        "No Secret Service on the session bus; the sign-in is kept in a private file",
                                        LogMetadata{{"path", m_fallback->path().toStdString()}});
        }
    }
    return m_fallback != nullptr;
}

std::optional<QString> KeychainTokenStore::plainFilePath() {
    // This query may itself trigger the first probe, as load(), save() and clear() may.
    if (!usesFileFallback())
        return std::nullopt;
    return m_fallback->path();
}

QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> KeychainTokenStore::load() {
    if (usesFileFallback())
        co_return m_fallback->loadNow();
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_account);
    job->setInsecureFallback(false);
    co_await finished(job);
    // No entry means nobody has signed in yet: an empty success, unlike a locked or refusing
    // keyring, which is a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::optional<OAuth2Tokens>();
    if (job->error() != QKeychain::NoError)
        co_return std::unexpected(TokenStoreError::readFailed(job->error()));
    const QByteArray document = job->textData().toUtf8();
    // An entry without text is reported as a failed read rather than as "no tokens", although the
    // job itself gave NoError.
    if (document.isEmpty())
        co_return std::unexpected(TokenStoreError::readFailed(QKeychain::NoError));
    auto tokens = TokenJSON::decode(document);
    if (!tokens)
        co_return std::unexpected(tokens.error());
    co_return std::optional<OAuth2Tokens>(*tokens);
}

QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> KeychainTokenStore::save(OAuth2Tokens tokens) {
    if (usesFileFallback())
        co_return m_fallback->saveNow(tokens);
    auto document = TokenJSON::encode(tokens);
    if (!document)
        co_return std::unexpected(document.error());
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_account);
    job->setInsecureFallback(false);
    // The document travels as text; toUtf8() in load() restores the bytes.
    job->setTextData(QString::fromUtf8(*document));
    co_await finished(job);
    if (job->error() != QKeychain::NoError)
        co_return std::unexpected(TokenStoreError::writeFailed(job->error()));
    co_return tokens;
}

QCoro::Task<std::expected<void, TokenStoreError>> KeychainTokenStore::clear() {
    if (usesFileFallback())
        co_return m_fallback->clearNow();
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_account);
    job->setInsecureFallback(false);
    co_await finished(job);
    // An entry that does not exist is already cleared, as in FileTokenStore::clearNow().
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return std::unexpected(TokenStoreError::deleteFailed(job->error()));
    co_return std::expected<void, TokenStoreError>();
}

} // namespace Quenlark
