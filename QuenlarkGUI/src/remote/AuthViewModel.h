#pragma once
// The state machine of the cloud sign-in: the browser step of OAuth 2 with
// PKCE through an AuthorizeSessionDriver, the code exchange, the token set
// handed to the TokenManager, and one published value, the phase (with its
// message for `error` and `whitelistDenied`). Main thread only.

#include "remote/AuthorizeSession.h"
#include "remote/OAuth2Client.h"
#include "remote/TokenManager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Quenlark {

class TokenStore;

// The sign-in screen's line for a store that keeps the refresh token in a
// plain file (no keyring answered): where the file is; empty otherwise.
QString tokenStorageNote(TokenStore &store);

class AuthViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the remote-mode controller")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString message READ message NOTIFY phaseChanged)
    Q_PROPERTY(QString storageNote READ storageNote WRITE setStorageNote NOTIFY storageNoteChanged)
public:
    enum class Phase { whitelistDenied, error, signedOut, restoringSession, signingIn, signedIn };
    Q_ENUM(Phase)
    using StartupValidator = std::function<QCoro::Task<bool>()>;

    AuthViewModel(OAuth2Client *client, TokenManager *tokens, AuthorizeSessionDriver *driver, QString callbackScheme,
                  StartupValidator startupSessionValidator = {}, QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    // "whitelistDenied", "error", "signedOut", "restoringSession", "signingIn", "signedIn"
    QString phaseName() const;
    QString message() const { return m_message; }
    // A line under the panel when the sign-in cannot go to the Secret Service.
    QString storageNote() const { return m_storageNote; }
    void setStorageNote(const QString &note);

    // The buttons: each starts its operation and returns at once.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    // Gives up waiting for the browser; the phase returns to signedOut.
    Q_INVOKABLE void cancelSignIn();

    // Start a sign-in when the phase allows one and finish when it has ended.
    QCoro::Task<> signInAsync();
    QCoro::Task<> signOutAsync();
    QCoro::Task<> validateStartupSession();
    // Reads the stored session (restoringSession meanwhile) and ends signedIn
    // when one was found, else signedOut. Only from signedOut.
    QCoro::Task<> restoreSession();

    OAuth2Client *client() const { return m_client; }
    TokenManager *tokenManager() const { return m_tokens; }

Q_SIGNALS:
    void phaseChanged();
    void storageNoteChanged();

private:
    QCoro::Task<> performSignIn(qint64 id);
    void setPhase(Phase phase, const QString &message = {});

    OAuth2Client *m_client;
    TokenManager *m_tokens;
    AuthorizeSessionDriver *m_driver;
    QString m_callbackScheme;
    StartupValidator m_startupSessionValidator;
    bool m_didAttemptStartupSessionValidation = false;
    qint64 m_activeSignIn = 0; // id of the running sign-in; 0 when none (or it was cancelled)
    qint64 m_activeSignInGeneration = 0;
    Phase m_phase = Phase::signedOut;
    QString m_message;
    QString m_storageNote;
};

} // namespace Quenlark
