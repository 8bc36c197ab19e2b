#pragma once

// How a shown list of keyed rows becomes the next one with the fewest row signals: the rows
// whose key is gone are removed, the rows that stay but changed places are moved one by one
// (the longest run that already keeps its order stays put), and the new keys are inserted.
// A chat that jumps to the top is one move, whatever the length of the list.
//
// The steps are meant to be applied in order; each one's indices refer to the list as the
// steps before it left it. Keys must be unique within each list.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace kestalunid::lists {

struct ListStep {
    enum class Kind { Remove, Move, Insert };
    Kind kind = Kind::Remove;
    // Remove: rows first..last of the current list. Insert: rows first..last of the next
    // list, placed at those same indices. Move: the row at `first` goes to index `to` (its
    // index once moved); `last` equals `first`.
    int first = 0;
    int last = 0;
    int to = 0;

    bool operator==(const ListStep &) const = default;
};

struct KeyedListDiff {
    QList<ListStep> steps;
    // For every row of the next list, its index in the shown list, or -1 when it is new.
    QList<int> previousIndex;
};

// nullopt when `next` repeats a key (the caller drops the repeats and asks again). Costs
// O(n) for a list that keeps its order but for a few rows, plus O(n) per moved row. The keys
// are views into the callers' rows, so no text is copied.
std::optional<KeyedListDiff> diffKeyedLists(const QList<QStringView> &shown, const QList<QStringView> &next);

// Applies the steps to a copy of `shown`, taking inserted keys from `next`: the result
// equals `next` when the diff is right. For checks and for callers without rows of their own.
QList<QString> applySteps(QList<QString> shown, const QList<ListStep> &steps, const QList<QString> &next);

} // namespace kestalunid::lists
