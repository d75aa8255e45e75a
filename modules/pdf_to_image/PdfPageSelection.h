#pragma once
// Which pages of a PDF a row converts: the selection record, the range texts built from it,
// the lenient parser the renderer reads them with, the strict normaliser of typed custom lists,
// and the fitting of a selection to one file's page count. Also the process-wide selection
// that the page-selection dialog may apply to every file.
// The functions are pure and safe on any thread; the shared selection is guarded (see below).

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PdfPageSelection {
    int pageCount = 0;  // pages of the PDF the selection was last fitted to
    bool selectAll = true;
    bool selectFirst = false;
    int firstCount = 1;
    bool selectLast = false;
    int lastCount = 1;
    bool selectOddEven = false;
    bool oddPages = true;  // false: even pages
    bool selectCustom = false;
    std::wstring customText;  // the custom list as typed
    int selectedCount = 0;    // pages the selection yields
    std::wstring rangeText = L"1-";
};

// 1-based pages in the order the text names them, duplicates kept; every page lies in
// 1..pageCount. Numbers from 1 up are pages (capped at the count), 0 and below count from the
// end; "odd" and "even" (exactly) are keywords, and the whole text "A-B/S" (1 <= A <= B, S >= 1)
// names every S-th page from A to B. Unreadable items are skipped; numbers too long for an int
// saturate. Empty for pageCount <= 0.
std::vector<int> ParsePageRange(int pageCount, const std::wstring& rangeText);

// The pages a run draws for `rangeText` (those ParsePageRange lists, or every page when it lists
// none, as the renderer takes them), held by the text's items, not by its pages: a count of
// billions costs no more than one of ten. Ascending disjoint spans of every `step`-th page (more
// than 1 only for "odd", "even" and "A-B/S": one span).
struct SelectedPageSpans {
    std::vector<std::pair<int, int>> spans;  // first and last page, both inside the count
    int step = 1;

    bool Contains(int page) const;
    // The first selected page after `page`; 0 when none follows.
    int Next(int page) const;
    // How many pages the spans hold.
    int64_t Count() const;
    // A range text naming these pages by number, never by a keyword that a document's own count
    // would resolve: "A-B" or "A" items, or "A-B/S" for a step S. For a document of at least as
    // many pages it names these pages and no others.
    std::wstring Text() const;
};
// Empty spans for pageCount <= 0.
SelectedPageSpans SelectPageSpans(int pageCount, const std::wstring& rangeText);

// The pages of a typed custom list, ascending and unique: plain numbers and ranges A-B inside
// 1..pageCount; anything else is dropped. `normalizedText`, when given and the text is not
// empty, gets the accepted items in input order joined by "," (empty when none was accepted).
std::vector<int> NormalizePageRange(int pageCount, const std::wstring& text, std::wstring* normalizedText = nullptr);

// Adjusts counts and the range text of the selection's own mode to a file of pageCount pages.
void FitSelectionToPageCount(PdfPageSelection& selection, int pageCount);

// The selection the page-selection dialog applies to every file. One mutex is held for a whole
// assignment and a whole copy, so a worker copying it while the UI thread assigns gets either
// the old or the new selection.
class SharedPageSelection {
public:
    static PdfPageSelection Copy();
    static void Assign(const PdfPageSelection& selection);
    // Defaults again, and ApplyPageSelectionToAll false.
    static void ResetForTesting();
};

// While true, rows and missions use SharedPageSelection instead of their own selection.
std::atomic<bool>& ApplyPageSelectionToAll();

// The selection a row uses: a copy of the shared one while it applies to all, else `own`.
PdfPageSelection EffectivePageSelection(const PdfPageSelection& own);
