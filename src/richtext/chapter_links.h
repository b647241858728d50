// Links from one chapter of a book to another.
//
// A chapter link is the address "chapter:N#TITLE": N the chapter's number
// (from 1) and TITLE its title's bytes, percent-encoded. It leads to the
// first chapter of that title, else to the chapter of that number, so a link
// keeps its chapter when chapters are moved, and when its chapter is renamed
// where it stands.
#pragma once

#include <QString>

#include <string>

#include "storage/book_model.h"

namespace tomel {

QString ChapterLinkTarget(int index, const std::string& title);

// The chapter `href` leads to in `book`; -1 for an address that is no
// chapter link, or leads to no chapter of the book.
int LinkedChapter(const TTomelItems& book, const QString& href);

}  // namespace tomel
