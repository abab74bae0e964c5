/*
 * Derives a PBKDF2 hash from a typed access code and compares it with a kept one. The kept hash
 * comes from hexadecimal text or, failing that, from the built-in default. Both sides meet as raw
 * bytes in access_code_matches.
 */
#include "app/access_code.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>

namespace {

// Changing the salt, the iterations or the length makes stored hashes and kDefaultHashHex stop
// matching.
const char kSalt[] = "sensor-assistant/dev-code/v1";
constexpr int kIterations = 10000;
constexpr int kHashLength = 32;
// access_code_hash of the default code, so the code itself is nowhere in the program.
const char kDefaultHashHex[] = "8baada958ef7a99b1b5fb1e859ed0fdeaf636c69fb2517bfbf70199f7fc201a3";

}  // namespace

QByteArray pbkdf2_sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, quint64(length));
}

QByteArray access_code_hash(const QString &code)
{
    return pbkdf2_sha256(code.toUtf8(), QByteArray(kSalt), kIterations, kHashLength);
}

QByteArray default_access_code_hash() { return QByteArray::fromHex(kDefaultHashHex); }

QByteArray access_code_hash_from_text(const std::optional<QString> &stored_hex)
{
    if (stored_hex) {
        // 64 digits give the 32 bytes of kHashLength; fromHex skips characters that are no hex
        // digits, hence the check first.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
        if (hex.match(*stored_hex).hasMatch())
            return QByteArray::fromHex(stored_hex->toLatin1());
    }
    return default_access_code_hash();
}

bool access_code_matches(const QString &entered, const QByteArray &stored_hash)
{
    const QByteArray hash = access_code_hash(entered);
    if (hash.size() != stored_hash.size())
        return false;
    // Differences gather by OR: 0x0f against 0x0d leaves 0x02, which later equal bytes cannot
    // clear.
    unsigned char differ = 0;
    for (int i = 0; i < hash.size(); ++i)
        differ |= static_cast<unsigned char>(hash[i] ^ stored_hash[i]);
    return differ == 0;
}
