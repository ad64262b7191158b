// Places where long work can be held by a test, so that the test can look at
// the windows while the work is known to be under way, on a slow machine as on
// a fast one, and then let it go on. The program itself never holds a place:
// passing a place that no test holds costs one atomic load.
#pragma once

namespace korvale::app {

enum class HoldPlace {
    FileRead,      // a load's worker, before it reads its file
    EntryListing,  // a search's worker, before it lists a file's entries (a zip's tiles)
    ExportWrite,   // the export thread, before it writes a file
    SearchStep,    // the search's walk on the window's thread, before each step
    Count
};

/// For work on a worker thread: returns at once unless a test holds place,
/// and otherwise waits until the test lets this arrival go. On the thread
/// that holds the place (the window's) it never waits, which would stop the
/// window the work should leave alone: it counts the arrival
/// (WorkHold::OnHolderThread) and returns.
void PassHoldPlace(HoldPlace place);

/// For work done in slices on the window's thread: true while a test holds
/// place; the work then ends its slice and tries again a little later.
bool HeldAt(HoldPlace place);

/// The test's side: holds its place from construction until Open or
/// destruction. One hold per place at a time.
class WorkHold {
public:
    /// The first letThrough arrivals pass; later ones are held.
    explicit WorkHold(HoldPlace place, int letThrough = 0);
    ~WorkHold();
    WorkHold(const WorkHold&) = delete;
    WorkHold& operator=(const WorkHold&) = delete;

    /// Arrivals held so far, numbered from 1 in the order they came: a
    /// worker's once, sliced work's at every try.
    int Held() const;
    /// Arrivals on the holder's own thread (never held).
    int OnHolderThread() const;
    /// Lets held arrival `number` of a worker go on; the others stay.
    void Release(int number);
    /// Lets every held arrival go on; later ones pass.
    void Open();

private:
    HoldPlace m_place;
};

}  // namespace korvale::app
