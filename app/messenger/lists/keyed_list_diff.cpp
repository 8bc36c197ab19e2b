#include "keyed_list_diff.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace kestalunid::lists {

namespace {

// Marks the members of one longest increasing subsequence of `values` (distinct numbers).
// A value above the current longest run's end extends it without a search, so an almost
// sorted sequence costs O(n).
std::vector<bool> longestIncreasingRun(const std::vector<int> &values)
{
    const std::size_t count = values.size();
    std::vector<int> tails; // tails[l]: position of the smallest end of a run of length l + 1
    std::vector<int> parent(count, -1);
    for (std::size_t k = 0; k < count; ++k) {
        const int value = values[k];
        if (tails.empty() || values[static_cast<std::size_t>(tails.back())] < value) {
            parent[k] = tails.empty() ? -1 : tails.back();
            tails.push_back(static_cast<int>(k));
            continue;
        }
        const auto place = std::lower_bound(tails.begin(), tails.end(), value, [&values](int position, int wanted) {
            return values[static_cast<std::size_t>(position)] < wanted;
        });
        parent[k] = place == tails.begin() ? -1 : *(place - 1);
        *place = static_cast<int>(k);
    }
    std::vector<bool> member(count, false);
    for (int k = tails.empty() ? -1 : tails.back(); k >= 0; k = parent[static_cast<std::size_t>(k)])
        member[static_cast<std::size_t>(k)] = true;
    return member;
}

// When the lists have the same length and differ in [begin, end) only by the first or the last
// row of that stretch going to its other end, that one move; otherwise nothing.
std::optional<ListStep> singleMove(const QList<QStringView> &shown, const QList<QStringView> &next, int begin, int end)
{
    if (shown.size() != next.size() || end - begin < 2)
        return std::nullopt;
    const auto same = [&](int shownFrom, int nextFrom, int count) {
        for (int k = 0; k < count; ++k)
            if (shown.at(shownFrom + k) != next.at(nextFrom + k))
                return false;
        return true;
    };
    const int length = end - begin;
    if (next.at(begin) == shown.at(end - 1) && same(begin, begin + 1, length - 1))
        return ListStep{ListStep::Kind::Move, end - 1, end - 1, begin};
    if (next.at(end - 1) == shown.at(begin) && same(begin + 1, begin, length - 1))
        return ListStep{ListStep::Kind::Move, begin, begin, end - 1};
    return std::nullopt;
}

int positionOf(const std::vector<int> &list, int value)
{
    return static_cast<int>(std::find(list.begin(), list.end(), value) - list.begin());
}

} // namespace

std::optional<KeyedListDiff> diffKeyedLists(const QList<QStringView> &shown, const QList<QStringView> &next)
{
    const int shownCount = static_cast<int>(shown.size());
    const int nextCount = static_cast<int>(next.size());
    KeyedListDiff diff;
    diff.previousIndex.fill(-1, nextCount);

    // Rows that keep their place at either end take no further part.
    const int common = std::min(shownCount, nextCount);
    int prefix = 0;
    while (prefix < common && shown.at(prefix) == next.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < common - prefix && shown.at(shownCount - 1 - suffix) == next.at(nextCount - 1 - suffix))
        ++suffix;
    for (int j = 0; j < prefix; ++j)
        diff.previousIndex[j] = j;
    for (int k = 0; k < suffix; ++k)
        diff.previousIndex[nextCount - 1 - k] = shownCount - 1 - k;

    if (prefix == shownCount && prefix == nextCount)
        return diff; // the same keys in the same order

    // One row that went to another place while all others kept their order (a chat that a new
    // message brings to the top) is found by comparing the keys in step, without hashing them.
    if (std::optional<ListStep> move = singleMove(shown, next, prefix, shownCount - suffix)) {
        const int from = move->first;
        const int to = move->to;
        // The rows between the two places shift by one towards the place the row left.
        const int shift = from < to ? 1 : -1;
        for (int j = std::min(from, to); j <= std::max(from, to); ++j)
            diff.previousIndex[j] = j == to ? from : j + shift;
        diff.steps.append(*move);
        return diff;
    }

    // Where every key of the next list stands (plus one, so that 0 means "absent"); a key met
    // twice stops here.
    QHash<QStringView, int> nextIndex;
    nextIndex.reserve(nextCount);
    for (int j = 0; j < nextCount; ++j) {
        int &slot = nextIndex[next.at(j)];
        if (slot != 0)
            return std::nullopt;
        slot = j + 1;
    }

    const int shownEnd = shownCount - suffix;
    const int nextEnd = nextCount - suffix;

    // Removals, from the last run to the first so that the earlier indices stay valid; the
    // rows that stay are kept in their shown order as their index in the next list.
    std::vector<int> staying;
    staying.reserve(static_cast<std::size_t>(shownEnd - prefix));
    int runEnd = -1;
    for (int i = shownEnd - 1; i >= prefix; --i) {
        const int j = nextIndex.value(shown.at(i), 0) - 1;
        if (j < 0) {
            if (runEnd < 0)
                runEnd = i;
            continue;
        }
        if (runEnd >= 0) {
            diff.steps.append({ListStep::Kind::Remove, i + 1, runEnd, 0});
            runEnd = -1;
        }
        diff.previousIndex[j] = i;
        staying.push_back(j);
    }
    if (runEnd >= 0)
        diff.steps.append({ListStep::Kind::Remove, prefix, runEnd, 0});
    std::reverse(staying.begin(), staying.end());

    // Moves: the longest run already in the next order stays; every other row, taken in the
    // next order, goes right behind the staying row that precedes it there (or first).
    const std::vector<bool> keeps = longestIncreasingRun(staying);
    if (std::find(keeps.begin(), keeps.end(), false) != keeps.end()) {
        std::vector<bool> moving(static_cast<std::size_t>(nextEnd), false);
        for (std::size_t k = 0; k < staying.size(); ++k)
            if (!keeps[k])
                moving[static_cast<std::size_t>(staying[k])] = true;
        int before = -1; // the previous staying row in the next order
        for (int j = prefix; j < nextEnd; ++j) {
            if (diff.previousIndex[j] < 0)
                continue; // inserted later
            if (moving[static_cast<std::size_t>(j)]) {
                const int from = positionOf(staying, j);
                int to = 0;
                if (before >= 0) {
                    const int anchor = positionOf(staying, before);
                    to = from > anchor ? anchor + 1 : anchor;
                }
                if (from != to) {
                    staying.erase(staying.begin() + from);
                    staying.insert(staying.begin() + to, j);
                    diff.steps.append({ListStep::Kind::Move, prefix + from, prefix + from, prefix + to});
                }
            }
            before = j;
        }
    }

    // Insertions in the next order: everything before each run is in place by then.
    for (int j = prefix; j < nextEnd; ++j) {
        if (diff.previousIndex[j] >= 0)
            continue;
        int last = j;
        while (last + 1 < nextEnd && diff.previousIndex[last + 1] < 0)
            ++last;
        diff.steps.append({ListStep::Kind::Insert, j, last, 0});
        j = last;
    }
    return diff;
}

QList<QString> applySteps(QList<QString> shown, const QList<ListStep> &steps, const QList<QString> &next)
{
    for (const ListStep &step : steps) {
        switch (step.kind) {
        case ListStep::Kind::Remove:
            shown.remove(step.first, step.last - step.first + 1);
            break;
        case ListStep::Kind::Move:
            shown.move(step.first, step.to);
            break;
        case ListStep::Kind::Insert:
            for (int j = step.first; j <= step.last; ++j)
                shown.insert(j, next.at(j));
            break;
        }
    }
    return shown;
}

} // namespace kestalunid::lists
