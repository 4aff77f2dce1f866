// The Secret Service token store against a real gnome-keyring on a private
// session bus (see with-keyring.sh), and its file fallback where no session
// bus answers. CTest runs each case in the environment it needs.
#include "remote/AuthViewModel.h"
#include "remote/KeychainTokenStore.h"
#include "remote/RemoteSignInStack.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

using namespace Quenlark;

namespace {

// These two values identify the keyring item. The secret-tool helpers below pass them as the
// "server" and "user" attributes, so they must match what the token store writes.
const QString service = u"com.quenlark.oauth2"_qs;
const QString account = u"default"_qs;

// secret-tool reads the item as any other Secret Service client would.
QByteArray secretToolLookup() {
    // The result is empty when no item matches, which the round trip relies on after clear().
    QProcess tool;
    tool.start(u"secret-tool"_qs, {u"lookup"_qs, u"user"_qs, account, u"server"_qs, service});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

bool secretToolStore(const QByteArray &secret) {
    QProcess tool;
    tool.start(u"secret-tool"_qs, {u"store"_qs, u"--label=quenlark"_qs, u"user"_qs, account, u"server"_qs, service,
                                   u"type"_qs, u"plaintext"_qs});
    tool.write(secret);
    // secret-tool reads the secret until end of input, so without closing the channel it would
    // keep waiting and the ten-second limit would make this return false.
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

} // namespace

TEST(KeychainTokenStore, SecretServiceRoundTrip) {
    // Without a keyring the store would use its file, and the rest of the case would exercise the
    // wrong storage.
    ASSERT_TRUE(KeychainTokenStore::secretServiceAvailable()) << "run under dbus-run-session with with-keyring.sh";
    QTemporaryDir scratch;
    const QString fallback = scratch.path() + u"/tokens.json"_qs;
    KeychainTokenStore store(service, account, fallback);
    EXPECT_FALSE(store.usesFileFallback());
    EXPECT_EQ(tokenStorageNote(store), QString());

    // A missing item is a success that holds nullopt, not an error, and clearing when nothing is
    // stored succeeds too.
    auto empty = QCoro::waitFor(store.load());
    ASSERT_TRUE(empty) << empty.error().description().toStdString();
    EXPECT_EQ(*empty, std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(store.clear()));

    const OAuth2Tokens plain{u"access+1"_qs, u"refresh/1"_qs, std::nullopt, std::nullopt};
    ASSERT_TRUE(QCoro::waitFor(store.save(plain)));
    const QJsonObject stored = QJsonDocument::fromJson(secretToolLookup()).object();
    // Unset optional fields are left out of the JSON instead of being written as null, so exactly
    // two keys remain.
    EXPECT_EQ(stored.keys(), (QStringList{u"access_token"_qs, u"refresh_token"_qs}));
    EXPECT_EQ(stored[u"access_token"_qs].toString(), u"access+1");

    // The time ends in 125 milliseconds, so a format that kept whole seconds would fail the
    // comparison.
    const OAuth2Tokens full{u"access-2"_qs, u"refresh-2"_qs,
                            QDateTime::fromMSecsSinceEpoch(1767225600125, QTimeZone::utc()), u"read write"_qs};
    ASSERT_TRUE(QCoro::waitFor(store.save(full))); // replaces the item in place
    EXPECT_EQ(*QCoro::waitFor(store.load()), full);

    // The item is overwritten from outside with JSON that lacks the refresh token. Loading reports
    // a decoding error and does not treat it as "nothing stored".
    ASSERT_TRUE(secretToolStore(R"({"access_token":"a"})"));
    EXPECT_EQ(QCoro::waitFor(store.load()).error(), TokenStoreError::decodingFailed());

    EXPECT_TRUE(QCoro::waitFor(store.clear()));
    EXPECT_EQ(secretToolLookup(), "");
    EXPECT_EQ(*QCoro::waitFor(store.load()), std::nullopt);
    EXPECT_FALSE(QFile::exists(fallback)); // the file is never used while a keyring answers
}

TEST(KeychainTokenStore, FileFallbackWithoutSecretService) {
    ASSERT_FALSE(KeychainTokenStore::secretServiceAvailable()) << "run with no session bus";
    QTemporaryDir scratch;
    // The "quenlark" directory does not exist yet, so save() has to create it as well as the file.
    const QString fallback = scratch.path() + u"/quenlark/tokens.json"_qs;
    KeychainTokenStore store(service, account, fallback);
    EXPECT_TRUE(store.usesFileFallback());
    const OAuth2Tokens tokens{u"a"_qs, u"r"_qs, std::nullopt, u"read"_qs};
    ASSERT_TRUE(QCoro::waitFor(store.save(tokens)));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(fallback).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others. The directory below also needs the search bit, hence 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(scratch.path() + u"/quenlark"_qs).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(*QCoro::waitFor(store.load()), tokens);
    EXPECT_TRUE(QCoro::waitFor(store.clear()));
    EXPECT_FALSE(QFile::exists(fallback));
}

// With the file in use the sign-in screen says where the refresh token is.
TEST(KeychainTokenStore, FileFallbackWithoutSecretServiceIsToldOnTheSignInScreen) {
    ASSERT_FALSE(KeychainTokenStore::secretServiceAvailable()) << "run with no session bus";
    QTemporaryDir scratch;
    // Must be set before build(), which derives the token file's path from it; otherwise the note
    // would name a path outside the scratch directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    const auto stack = RemoteSignInStack::build(QUrl(u"http://127.0.0.1:9"_qs), std::nullopt, QDateTime());
    const QString path = scratch.path() + u"/quenlark/tokens.json"_qs;
    EXPECT_EQ(stack->model->storageNote(),
              u"No keyring is running, so your sign-in (its refresh token) is kept in "_qs + path +
                  u", readable only by you."_qs);
}
