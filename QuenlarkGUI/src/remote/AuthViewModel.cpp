/*
 * Drives the sign-in phases by running coroutines over a client, a token manager and a browser
 * driver that it uses through plain pointers. A sign-in goes from PKCE values through the browser
 * and the code exchange to saved tokens, and setPhase publishes where it ended. Sign-out and
 * destruction can happen while a step is suspended, so after each wait the code checks that the
 * object still exists and, during a sign-in, that m_activeSignIn still holds the attempt's id.
 * Startup with an existing session passes through restoringSession until validateStartupSession
 * settles it.
 */
#include "remote/AuthViewModel.h"

#include "remote/TokenStore.h"

#include "remote/AuthErrorMessage.h"
#include "remote/Base64URL.h"

#include "foundation/CategoryLogger.h"

#include <QPointer>

namespace Quenlark {

AuthViewModel::AuthViewModel(OAuth2Client *client, TokenManager *tokens, AuthorizeSessionDriver *driver,
                             QString callbackScheme, StartupValidator startupSessionValidator, QObject *parent)
    : QObject(parent), m_client(client), m_tokens(tokens), m_driver(driver),
      m_callbackScheme(std::move(callbackScheme)), m_startupSessionValidator(std::move(startupSessionValidator)) {
    // With a validator the stored session is not yet accepted: the phase stays at restoringSession
    // until validateStartupSession runs.
    if (m_tokens->isSignedIn())
        m_phase = m_startupSessionValidator ? Phase::restoringSession : Phase::signedIn;
}

QString AuthViewModel::phaseName() const {
    switch (m_phase) {
    case Phase::whitelistDenied: return QStringLiteral("whitelistDenied");
    case Phase::error: return QStringLiteral("error");
    case Phase::signedOut: return QStringLiteral("signedOut");
    case Phase::restoringSession: return QStringLiteral("restoringSession");
    case Phase::signingIn: return QStringLiteral("signingIn");
    case Phase::signedIn: return QStringLiteral("signedIn");
    }
    return {};
}

void AuthViewModel::setPhase(Phase phase, const QString &message) {
    if (m_phase == phase && m_message == message)
        return;
    m_phase = phase;
    m_message = message;
    CategoryLogger::ui().log(LogLevel::info, "Sign-in phase changed",
                             LogMetadata{{"phase", phaseName().toStdString()}});
    Q_EMIT phaseChanged();
}

QString tokenStorageNote(TokenStore &store) {
    const std::optional<QString> path = store.plainFilePath();
    if (!path)
        return {};
    return QStringLiteral("No keyring is running, so your sign-in (its refresh token) is kept in ") + *path +
           QStringLiteral(", readable only by you.");
}

void AuthViewModel::setStorageNote(const QString &note) {
    if (m_storageNote == note)
        return;
    m_storageNote = note;
    Q_EMIT storageNoteChanged();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle.
void AuthViewModel::signIn() { signInAsync(); }
void AuthViewModel::signOut() { signOutAsync(); }

// Leaves m_activeSignIn set, so the attempt still counts as current when the driver reports
// userCancelled and performSignIn itself returns the phase to signedOut.
void AuthViewModel::cancelSignIn() {
    if (m_phase == Phase::signingIn && m_activeSignIn != 0)
        m_driver->cancel();
}

QCoro::Task<> AuthViewModel::signInAsync() {
    // From whitelistDenied a sign-out must come first, since only signedOut and error let an
    // attempt start.
    if (m_phase != Phase::signedOut && m_phase != Phase::error)
        co_return;
    setPhase(Phase::signingIn);
    const qint64 id = ++m_activeSignInGeneration;
    m_activeSignIn = id;
    QPointer self(this);
    co_await performSignIn(id);
    // An old attempt may end after a newer one began. If attempt 1 finishes while m_activeSignIn
    // is 2, the id must stay, or attempt 2 would take itself for cancelled.
    if (self && m_activeSignIn == id)
        m_activeSignIn = 0;
}

QCoro::Task<> AuthViewModel::performSignIn(qint64 id) {
    QPointer self(this);
    // The self test comes first because m_activeSignIn is read through this, which may be gone
    // after a wait.
    auto cancelled = [&] { return !self || m_activeSignIn != id; };
    OAuth2Client *client = m_client;
    TokenManager *tokens = m_tokens;
    AuthorizeSessionDriver *driver = m_driver;

    auto pair = PKCE::generate();
    auto stateBytes = PKCE::randomBytes(16);
    if (!pair || !stateBytes) {
        setPhase(Phase::error, authErrorMessage(pair ? stateBytes.error() : pair.error()));
        co_return;
    }
    const QString state = Base64URL::encode(*stateBytes);
    // The redirect must be prepared before the authorize URL is built, because the driver may
    // answer with a different URI from the configured one.
    auto redirect = driver->prepareRedirectURI(client->config().redirectURI);
    if (!redirect) {
        setPhase(Phase::error, authErrorMessage(redirect.error()));
        co_return;
    }
    const QUrl url = client->authorizeURL(*pair, state, *redirect);

    auto callback = co_await driver->start(url, m_callbackScheme, state);
    if (cancelled())
        co_return;
    if (!callback) {
        if (callback.error().kind == AuthorizeSessionError::Kind::userCancelled)
            setPhase(Phase::signedOut);
        else
            setPhase(Phase::error, authErrorMessage(callback.error()));
        co_return;
    }

    // The exchange repeats the redirect URI of the authorize request and sends the verifier behind
    // its challenge; OAuth 2 with PKCE requires both to match.
    auto exchanged = co_await client->exchangeCode(callback->code, pair->verifier, *redirect);
    if (cancelled())
        co_return;
    if (!exchanged) {
        if (exchanged.error().kind == OAuth2Error::Kind::whitelistDenied)
            setPhase(Phase::whitelistDenied, exchanged.error().message);
        else
            setPhase(Phase::error, authErrorMessage(exchanged.error()));
        co_return;
    }

    auto saved = co_await tokens->saveTokens(*exchanged);
    if (!self)
        co_return;
    // A sign-out can arrive while the tokens are being written, so cancellation is tested again
    // before the result is used.
    if (cancelled()) {
        if (saved)
            co_await tokens->clearSession(); // a cancelled sign-in leaves no token set behind
        co_return;
    }
    if (!saved) {
        setPhase(Phase::error, authErrorMessage(saved.error()));
        co_return;
    }
    setPhase(Phase::signedIn);
}

QCoro::Task<> AuthViewModel::signOutAsync() {
    const bool running = m_activeSignIn != 0;
    // Cleared before the driver is cancelled, so that the ending attempt sees itself as superseded
    // and changes no phase. The id is remembered first to know whether a browser step may need
    // stopping.
    m_activeSignIn = 0;
    if (running)
        m_driver->cancel();
    QPointer self(this);
    co_await m_tokens->signOut();
    if (self)
        setPhase(Phase::signedOut);
}

QCoro::Task<> AuthViewModel::restoreSession() {
    if (m_phase != Phase::signedOut)
        co_return;
    setPhase(Phase::restoringSession);
    QPointer self(this);
    co_await m_tokens->restore();
    // If the phase moved on during the read, for instance through a sign-out, the result is
    // discarded.
    if (!self || m_phase != Phase::restoringSession)
        co_return;
    setPhase(m_tokens->isSignedIn() ? Phase::signedIn : Phase::signedOut);
}

QCoro::Task<> AuthViewModel::validateStartupSession() {
    if (m_phase != Phase::restoringSession || m_didAttemptStartupSessionValidation)
        co_return;
    // Set before the first wait, so a second call cannot start the validator again.
    m_didAttemptStartupSessionValidation = true;
    if (!m_startupSessionValidator) {
        setPhase(Phase::signedIn);
        co_return;
    }
    QPointer self(this);
    const bool drop = co_await m_startupSessionValidator();
    if (!self)
        co_return;
    // The validator answers true when the stored session must be dropped, not when it is valid.
    if (drop) {
        co_await m_tokens->clearSession();
        if (!self)
            co_return;
        setPhase(Phase::signedOut);
    } else {
        setPhase(Phase::signedIn);
    }
}

} // namespace Quenlark
