/*
 * Implements the book record's table operations. The constructor sets up the text references; the
 * whole-record swap, chapter deletion and chapter exchange after that only exchange entries, so
 * each body keeps its bytes where they are.
 */
#include "storage/book_model.h"
#include "storage/messages.h"

#include <algorithm>
#include <utility>

namespace tomel {

TTomelItems::TTomelItems() {
  // Entry i refers to slot i, slot -1 included; every later change exchanges these pointers.
  for (int i = FirstSlot; i <= LastSlot; ++i) TextRefs[i] = &Texts[i];
}

void TTomelItems::Swap(TTomelItems& other) noexcept {
  Titles.swap(other.Titles);
  TitleColors.swap(other.TitleColors);
  PageColors.swap(other.PageColors);
  TextRefs.swap(other.TextRefs);
  Texts.swap(other.Texts);
  std::swap(Count, other.Count);
  std::swap(Info, other.Info);
}

void TTomelItems::DeleteChapters(int first, int last) {
  const bool wholeBook = first < 0 || last < 0;
  if (wholeBook) {
    first = 0;
    last = Count - 1;
  }
  if (last < first) std::swap(first, last);
  first = std::max(first, 0);
  last = std::min(last, LastSlot);

  int removed = 0;
  for (int i = first; i <= last; ++i) {
    Titles[i].clear();
    Body(i).clear();
    ++removed;
  }
  if (wholeBook) {
    Count = 0;
    return;
  }
  if (removed < 1) return;
  std::string ignored;
  // Example: deleting 2..3 of 6 chapters clears slots 2 and 3, exchanges 4 with 2 and 5 with 3,
  // and leaves Count at 4, with the emptied slots past the new count.
  for (int i = last + 1; i < Count; ++i) SwapChapters(i, i - removed, ignored);
  // Removing slots at or beyond Count empties them but leaves the count alone.
  const int inUse = std::max(0, std::min(last, Count - 1) - first + 1);
  Count -= inUse;
}

bool TTomelItems::SwapChapters(int a, int b, std::string& statusText) {
  if (a == b) return true;
  statusText = msg::kIndexOutOfRange;
  if (a < FirstSlot || b < FirstSlot || a >= Count || b >= Count) return false;
  statusText = msg::kOutOfMemory;
  std::swap(Titles[a], Titles[b]);
  std::swap(TitleColors[a], TitleColors[b]);
  std::swap(PageColors[a], PageColors[b]);
  std::swap(TextRefs[a], TextRefs[b]);
  return true;
}

}  // namespace tomel
