#pragma once
// Where lines of Thai may break. Thai is written without spaces between
// words, and the dictionaries behind Unicode's line breaking (libthai, ICU)
// part compounds too (ตอนนี้, "now", becomes ตอน|นี้); a Thai writer breaks
// between the phrases, which spaces separate, and inside a phrase only when
// it alone is wider than the line. Shared by the text layer's word breaking
// and the HTML view's.
#include <QChar>
#include <QString>

namespace platform::gui {

// Whether a break before `at` falls between two Thai letters, inside a phrase.
inline bool insideThaiPhrase(const QString& line, qsizetype at) {
    return at > 0 && at < line.size() && line[at - 1].script() == QChar::Script_Thai &&
           line[at].script() == QChar::Script_Thai;
}

}  // namespace platform::gui
