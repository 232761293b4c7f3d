/*
 * Checks the encrypted file store down to its bytes. An entry has two halves, a file and a key in
 * the vault, both named by the same hash of scope and name, and reading needs both. Most tests
 * write an entry, then damage, swap or remove one half and expect either a fallback copy or an
 * exact error message. The last test instead overlaps two writes on a slowed vault to check that
 * they are put in order.
 */
#include "storage/secure_file_store.h"
#include "storage/windows_vault.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/aes_gcm.h"
#include "vault_fakes.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QString kStoreUser = QStringLiteral("user-1");
const QString kName = QStringLiteral("message-cache-v2:chat-1");

class SecureFileStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock;
    FakeDataProtection protection;
    WindowsVault vault{dir.file(QStringLiteral("data")), protection, clock};
    QString cacheDir = dir.file(QStringLiteral("cache"));
    // The store is built from the vault and cacheDir, so it has to be declared after them.
    SecureFileStore store{vault, cacheDir};

    QString file(const QString &suffix = {}) { return store.fileFor(kStoreUser, kName) + suffix; }
    // Returns the store's own error message. A read that succeeds, or finds no file, gives the
    // marker text instead, and an exception of another type passes through and fails the test.
    QString readError(const QString &scope = kStoreUser, const QString &name = kName)
    {
        try {
            runTask(store.read(scope, name));
        } catch (const SecureFileStoreException &error) {
            return error.message();
        }
        return QStringLiteral("<no error>");
    }
};

TEST_F(SecureFileStoreTest, FileLayoutKeyAndAssociatedData)
{
    const QByteArray payload = R"([{"id":"m1"}])";
    runTask(store.write(kStoreUser, kName, payload));

    // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // share one hash, and so one file and one key.
    QByteArray material = kStoreUser.toUtf8() + '\0' + kName.toUtf8();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(file(), QDir(cacheDir).filePath(QStringLiteral("secure_cache/") + digest + QStringLiteral(".bin")));
    EXPECT_EQ(SecureFileStore::keyName(kStoreUser, kName), QStringLiteral("velmina_secure_cache_wrap_v1_") + digest);

    const auto keyText = runTask(vault.read(SecureFileStore::keyName(kStoreUser, kName)));
    ASSERT_TRUE(keyText);
    // 32 bytes make 11 base64 groups of 4 characters, the last one padded, which gives 44.
    EXPECT_EQ(keyText->size(), 44);
    const QByteArray key = QByteArray::fromBase64(keyText->toLatin1());
    ASSERT_EQ(key.size(), 32);

    const QByteArray bytes = readFile(file());
    // The parts are marker, nonce, ciphertext and tag. GCM does not pad, so this payload of 13
    // bytes makes a file of 45.
    ASSERT_EQ(bytes.size(), 4 + 12 + payload.size() + 16);
    EXPECT_TRUE(bytes.startsWith("VSC1"));
    // Scope and name are not stored in the file, but the tag covers them, so a reader has to
    // supply the same ones.
    const QByteArray aad = QByteArray("velmina-secure-cache-v1") + '\0' + kStoreUser.toUtf8() + '\0' + kName.toUtf8();
    EXPECT_EQ(aesGcmDecrypt(key, bytes.mid(4, 12), bytes.mid(16), aad), payload);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral(".tmp"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral(".bak"))));

    EXPECT_EQ(runTask(store.read(kStoreUser, kName)), payload);
    // The entry keeps its key across writes, and GCM loses its protection when a nonce repeats
    // under one key.
    runTask(store.write(kStoreUser, kName, "[]"));
    EXPECT_NE(readFile(file()).mid(4, 12), bytes.mid(4, 12)); // a fresh nonce every write
}

TEST_F(SecureFileStoreTest, EntriesAreBoundToTheirScopeAndName)
{
    runTask(store.write(kStoreUser, kName, "mine"));
    runTask(store.write(QStringLiteral("user-2"), kName, "theirs"));
    EXPECT_NE(store.fileFor(kStoreUser, kName), store.fileFor(QStringLiteral("user-2"), kName));
    EXPECT_NE(runTask(vault.read(SecureFileStore::keyName(kStoreUser, kName))),
              runTask(vault.read(SecureFileStore::keyName(QStringLiteral("user-2"), kName))));

    // A file copied over another entry's does not open there.
    QFile::remove(store.fileFor(QStringLiteral("user-2"), kName));
    // QFile::copy does not overwrite, which is why the target was removed first.
    QFile::copy(file(), store.fileFor(QStringLiteral("user-2"), kName));
    EXPECT_EQ(readError(QStringLiteral("user-2")), QStringLiteral("secure cache payload authentication failed"));
}

TEST_F(SecureFileStoreTest, ReadTriesTmpThenTheFileThenBak)
{
    runTask(store.write(kStoreUser, kName, "older"));
    // The copy stays readable after the next write because that write uses the same key.
    QFile::copy(file(), file(QStringLiteral(".bak")));
    runTask(store.write(kStoreUser, kName, "newer"));

    QByteArray bytes = readFile(file());
    // Flipping one bit of the tag leaves the length and marker valid, so only authentication can
    // notice the damage.
    bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 1);
    writeFile(file(), bytes);
    EXPECT_EQ(runTask(store.read(kStoreUser, kName)), QByteArray("older")); // damaged file, good ".bak"

    runTask(store.write(kStoreUser, kName, "newest"));
    QFile::rename(file(), file(QStringLiteral(".tmp")));
    // These 36 bytes have the right marker and a sufficient length, so they do not fail as a
    // malformed file.
    writeFile(file(), "VSC1 and some damaged bytes after it");
    EXPECT_EQ(runTask(store.read(kStoreUser, kName)), QByteArray("newest")); // ".tmp" comes first
}

TEST_F(SecureFileStoreTest, RejectedFilesAndKeys)
{
    EXPECT_EQ(runTask(store.read(kStoreUser, kName)), std::nullopt); // no file at all
    runTask(store.write(kStoreUser, kName, "payload"));
    const QByteArray good = readFile(file());

    // The good file has 39 bytes. Cut to 31 it is too short to hold marker, nonce and tag, and is
    // refused by its shape; at 32 or 38 bytes the shape passes and the tag fails.
    struct Case {
        QByteArray content;
        const char *error;
    } cases[] = {
        {good.left(31), "Invalid encrypted secure cache payload file"},
        {"XSC1" + good.mid(4), "Invalid encrypted secure cache payload file"},
        {good.left(good.size() - 1), "secure cache payload authentication failed"},
        {good.left(32), "secure cache payload authentication failed"},
    };
    for (const Case &c : cases) {
        writeFile(file(), c.content);
        EXPECT_EQ(readError(), QString::fromUtf8(c.error)) << c.content.size();
    }

    // With the good file back, the errors that follow come from the key alone.
    writeFile(file(), good);
    const QString keyName = SecureFileStore::keyName(kStoreUser, kName);
    // This is valid base64, but it decodes to 16 bytes where the key must have 32.
    runTask(vault.write(keyName, QString::fromLatin1(QByteArray(16, 'k').toBase64())));
    EXPECT_EQ(readError(), QStringLiteral("Invalid secure cache key"));
    runTask(vault.write(keyName, QStringLiteral("not base64 !")));
    EXPECT_EQ(readError(), QStringLiteral("Invalid secure cache key"));
    // A file without its key is an error, whereas a missing file is simply no value, as at the
    // start of this test.
    runTask(vault.remove(keyName));
    EXPECT_EQ(readError(), QStringLiteral("secure cache key is missing"));
}

TEST_F(SecureFileStoreTest, PayloadSizeLimits)
{
    // These sizes lie just outside the allowed range on either side: nothing, and one byte over
    // the limit.
    for (const QByteArray &payload : {QByteArray(), QByteArray(SecureFileStore::kMaxPayload + 1, 'x')}) {
        try {
            runTask(store.write(kStoreUser, kName, payload));
            ADD_FAILURE() << "accepted " << payload.size();
        } catch (const SecureFileStoreException &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid secure cache payload size"));
        }
    }
    EXPECT_FALSE(QFile::exists(file()));
    // The size has to be checked before a key is made, or a refused write would leave a key
    // without a file.
    EXPECT_EQ(protection.protectCalls, 0); // no key was made for nothing
}

TEST_F(SecureFileStoreTest, KeysAreMadeOnlyWhenAskedAndTheFolderComesBack)
{
    // Asking without permission to create must not even bring the vault's file into being.
    EXPECT_EQ(runTask(store.loadKey(kStoreUser, kName, false)), std::nullopt);
    EXPECT_FALSE(QFile::exists(vault.filePath()));
    const auto made = runTask(store.loadKey(kStoreUser, kName, true));
    ASSERT_TRUE(made);
    EXPECT_EQ(runTask(store.loadKey(kStoreUser, kName, false)), made);

    QDir(QDir(cacheDir).filePath(QStringLiteral("secure_cache"))).removeRecursively();
    // Asking for the path is what creates the folder again, so fileFor has a side effect on the
    // disk.
    EXPECT_TRUE(QFileInfo(QFileInfo(store.fileFor(kStoreUser, kName)).absolutePath()).isDir());
}

TEST_F(SecureFileStoreTest, CryptStepEncryptsAndRefusesChangedInput)
{
    const QByteArray key(32, 'k');
    const QByteArray nonce(12, 'n');
    const QByteArray sealed = runTask(SecureFileStore::crypt("aad", true, "plain", key, nonce));
    // The result is the ciphertext and its tag only; the nonce is not part of it and has to be
    // kept by the caller.
    EXPECT_EQ(sealed.size(), 5 + 16);
    EXPECT_EQ(runTask(SecureFileStore::crypt("aad", false, sealed, key, nonce)), QByteArray("plain"));
    EXPECT_ANY_THROW(runTask(SecureFileStore::crypt("other", false, sealed, key, nonce)));
}

// Two writes of one entry started together on a fresh vault: without their
// ordering each would make a key, one key would win in the vault and the file
// of the other write could be left unreadable.
TEST_F(SecureFileStoreTest, OverlappingWritesOfOneEntryMakeOneKey)
{
    SlowStore slow(vault, clock, 1ms);
    SecureFileStore slowStore(slow, cacheDir);
    auto first = track(slowStore.write(kStoreUser, kName, "first"));
    auto second = track(slowStore.write(kStoreUser, kName, "second"));
    ASSERT_TRUE(processEventsUntil([&] {
        // Fake time moves only here, inside the wait condition; the slowed vault is built on this
        // clock and would otherwise make no progress.
        clock.advance(1ms);
        return first->done && second->done;
    }));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    // One key written for two writes shows that the second found and reused the key of the first.
    EXPECT_EQ(slow.writtenKeys, QStringList{SecureFileStore::keyName(kStoreUser, kName)});
    // The write started last must win, and it is read through the fixture's store on the vault
    // without the delay.
    EXPECT_EQ(runTask(store.read(kStoreUser, kName)), QByteArray("second"));
}

} // namespace
