// Lists an editor can continue, from list items read as text.
//
// A chapter keeps a list item as its bullet or number, a tab, then the item
// (\listtext), so that a reader shows it as the author saw it. For editing,
// such paragraphs become items of a QTextList again: Enter continues the list
// and numbers follow the items.
#pragma once

#include <QTextDocument>

namespace tomel::richtext {

// Turns the paragraphs that start with a bullet (•, ◦, o, ▪, ■) or a number
// or letter followed by '.' or ')', then a tab, into list items of that style,
// without their marker. A list's level comes from the paragraph's left indent
// (one level per indent width), of which the list's indent then takes its
// share; a hanging first line goes. Numbers must count from 1 in steps of
// one, as a list shows them; other paragraphs stay as they are.
void MakeListsEditable(QTextDocument& document);

}  // namespace tomel::richtext
