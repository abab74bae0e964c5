#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The developer access code is kept only as a salted, slow hash (PBKDF2-HMAC-SHA256),
// in config.ini under this key as hexadecimal; without it the default code applies.
inline const char *const kAccessCodeKey = "dev_code_hash";

// PBKDF2 with HMAC-SHA256 (RFC 8018), `length` bytes of derived key (Qt Network's digestor).
QByteArray pbkdf2_sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

// The stored form of a code: PBKDF2 over its UTF-8 bytes with this program's salt.
QByteArray access_code_hash(const QString &code);

// The hash of the default code.
QByteArray default_access_code_hash();

// The stored hash from its hexadecimal text; the default's when the text is missing or
// not a hash of the right length.
QByteArray access_code_hash_from_text(const std::optional<QString> &stored_hex);

// Whether `entered` is the code of `stored_hash`; compares every byte whatever differs.
bool access_code_matches(const QString &entered, const QByteArray &stored_hash);
