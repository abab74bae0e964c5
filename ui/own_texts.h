#pragma once
#include <QString>

// Texts of this program that the interface text table does not hold: refusals, notices
// and menu entries added beside the specified interface. Same form as that table: a
// Chinese key, the Chinese text, the English text; looked up in the language in effect.
// An unknown key is a programming error (asserts in debug builds, returns the key).
QString own_text(const char *key, int language);

// Every key of the table, in order (for the tests that check both languages are filled).
int own_text_count();
const char *own_text_key(int index);
