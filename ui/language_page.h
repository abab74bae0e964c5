#pragma once
#include <QHash>
#include <QString>
#include <cstddef>

// The two-language text table of the interface. Keys are Chinese strings; element 0
// of an entry is the Chinese text, element 1 the English text, used exactly as stored.
struct LanguageEntry {
    const char *key;
    const char *text[2];
};

// 0 Chinese, 1 English.
enum LanguageMode : int { Chinese = 0, English = 1 };

// Key lookup in a table of entries of this form (the interface table, or the program's own).
class TextTable {
public:
    TextTable(const LanguageEntry *entries, std::size_t size);
    bool has(const QString &key) const { return index_.contains(key); }
    // An unknown key is a programming error: it asserts in debug builds and returns the
    // key itself otherwise.
    QString text(const QString &key, int language) const;

private:
    const LanguageEntry *entries_;
    QHash<QString, int> index_;
};

// The table in its order of definition.
const LanguageEntry *ui_language_entries();
std::size_t ui_language_size();

bool ui_language_has(const QString &key);

// The text of `key` in `language` (0 or 1). An unknown key is a programming error:
// it asserts in debug builds and returns the key itself otherwise. Tests check that
// every key used in the code base is in the table.
QString ui_text(const QString &key, int language);
