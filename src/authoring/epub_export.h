// A book as an EPUB 3 file, for phones and e-readers.
//
// One XHTML document per chapter (its text, formats, lists, tables, pictures
// as PNG files, links), the chapter titles as the navigation document and as
// an NCX for EPUB 2 readers, the title and page colours as CSS, and the
// book's own texts as the package's metadata, with an identifier derived
// from the book (its title and author, else its chapter titles), so that the
// same book exported again keeps it. Links between chapters become links
// between documents; a link to a bookmark of its own chapter that is not
// there leads to the chapter's start. The output is checked by epubcheck in
// the tests.
#pragma once

#include <QDateTime>

#include <string>

#include "authoring/result.h"
#include "storage/book_store.h"

namespace tomel::authoring {

// Writes `store`'s book as the bytes of an EPUB file. `name` stands for the
// title when the book has none (say its file name); `modified` is the
// modification time the package states.
TResult WriteEpub(const TBookStore& store, const std::string& name, const QDateTime& modified, std::string& bytes);

// The identifier the book is exported with: "urn:uuid:" and a name-based UUID.
std::string EpubIdentifier(const TBookStore& store, const std::string& name);

}  // namespace tomel::authoring
