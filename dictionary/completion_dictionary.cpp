/*
 * Builds and queries one server's completion snapshot. A reader adds objects and sets columns or
 * members, then finish() sorts the objects by upper-cased name and builds per-owner position
 * lists. The object look-ups are binary searches over those sorted vectors, so finish() must run
 * after the last addObject() and before any of them. Columns and members sit in hash maps keyed by
 * owner and name that finish() leaves alone. The look-ups are const members that change nothing.
 */
#include "dictionary/completion_dictionary.h"
#include <algorithm>
#include <numeric>
#include <set>

// A separator character keeps ("A","BC") and ("AB","C") apart; upper-casing when caseInsensitive
// lets columnsOf("hr","emp") find what setColumns("HR","EMP") stored.
QString CompletionDictionary::key(const QString& owner, const QString& name) const {
    const QString k = owner + QChar(0x1F) + name;
    return caseInsensitive ? k.toUpper() : k;
}

void CompletionDictionary::addObject(DictObject object) { objects_.push_back(std::move(object)); }

void CompletionDictionary::setColumns(const QString& owner, const QString& name, std::vector<DictColumn> columns) {
    columns_[key(owner, name)] = {owner, name, std::move(columns)};
}

void CompletionDictionary::setMembers(const QString& owner, const QString& package, std::vector<DictMember> members) {
    members_[key(owner, package)] = {owner, package, std::move(members)};
}

// Sorts positions rather than objects so the upper-cased keys, computed once, can follow;
// stable_sort keeps equal names such as HR.EMP and SCOTT.EMP in the order they were added.
void CompletionDictionary::finish() {
    std::vector<std::size_t> order(objects_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<QString> keys(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) keys[i] = objects_[i].name.toUpper();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<DictObject> sorted;
    sorted.reserve(objects_.size());
    sortKeys_.clear();
    sortKeys_.reserve(objects_.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(objects_[i]));
        sortKeys_.push_back(std::move(keys[i]));
    }
    objects_ = std::move(sorted);
    // owners_ keeps each spelling seen, since std::set compares with case, while ownerKeys_ folds
    // case and drops duplicates, so "hr" and "HR" are one owner for hasOwner().
    std::set<QString> seen;
    for (const DictObject& o : objects_)
        if (!o.owner.isEmpty()) seen.insert(o.owner);
    owners_ = QStringList(seen.begin(), seen.end());
    ownerKeys_.clear();
    for (const QString& o : owners_) ownerKeys_.push_back(o.toUpper());
    std::sort(ownerKeys_.begin(), ownerKeys_.end());
    ownerKeys_.erase(std::unique(ownerKeys_.begin(), ownerKeys_.end()), ownerKeys_.end());

    // The empty owner sorts before every other string, so inserting it first keeps indexKeys_
    // sorted for ownerIndex().
    indexKeys_ = ownerKeys_;
    bool ownerless = false;
    for (const DictObject& o : objects_) ownerless = ownerless || o.owner.isEmpty();
    if (ownerless) indexKeys_.insert(indexKeys_.begin(), QString());
    byOwner_.assign(indexKeys_.size(), {});
    ownerOf_.assign(objects_.size(), -1);
    // Every object's upper-cased owner is in indexKeys_, so ownerIndex() never gives -1 here;
    // visiting i in order fills each byOwner_ list in name order.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const int owner = ownerIndex(objects_[i].owner);
        ownerOf_[i] = owner;
        byOwner_[std::size_t(owner)].push_back(std::uint32_t(i));
    }
}

std::vector<const DictObject*> CompletionDictionary::objectsStartingWith(const QString& owner, const QString& prefix,
                                                                         std::size_t limit) const {
    return objectsStartingWith(owner, prefix, limit, {});
}

std::vector<const DictObject*> CompletionDictionary::objectsStartingWith(
    const QString& owner, const QString& prefix, std::size_t limit,
    const std::function<bool(const DictObject&)>& accept) const {
    std::vector<const DictObject*> out;
    if (limit == 0) return out;
    const QString p = prefix.toUpper();
    // An empty prefix starts at the first position and matches every name.
    const auto startsAt = [&](const std::vector<std::uint32_t>& positions) {
        return std::lower_bound(positions.begin(), positions.end(), p,
                                [&](std::uint32_t at, const QString& key) { return sortKeys_[at] < key; });
    };
    // One owner's, in name order from the prefix on, while they match and the list is not full.
    const auto take = [&](const std::vector<std::uint32_t>& positions) {
        for (auto it = startsAt(positions); it != positions.end() && out.size() < limit; ++it) {
            if (!sortKeys_[*it].startsWith(p)) break;
            const DictObject& o = objects_[*it];
            // Rejected objects do not count towards limit; the walk goes on while names match.
            if (!accept || accept(o)) out.push_back(&o);
        }
    };
    // wanted is -2 for any owner and -1 for an owner without objects. Example: current owner HR,
    // prefix "em", objects HR.EMP, HR.EMPLOYEES, SCOTT.EMP: HR's two come first, then the scan
    // below adds SCOTT.EMP.
    const int current = ownerIndex(currentOwner);
    const int wanted = owner.isEmpty() ? -2 : ownerIndex(owner);
    if (wanted == -1) return out;
    if (current >= 0 && (wanted == -2 || wanted == current)) take(byOwner_[std::size_t(current)]);
    if (wanted >= 0 && wanted != current) {
        take(byOwner_[std::size_t(wanted)]);
    } else if (wanted == -2) {
        // Every owner's in name order, the current owner's already taken.
        auto it = std::lower_bound(sortKeys_.begin(), sortKeys_.end(), p);
        for (; it != sortKeys_.end() && it->startsWith(p) && out.size() < limit; ++it) {
            const std::size_t at = std::size_t(it - sortKeys_.begin());
            // Skips what take() already listed, so nothing appears twice.
            if (current >= 0 && ownerOf_[at] == current) continue;
            if (!accept || accept(objects_[at])) out.push_back(&objects_[at]);
        }
    }
    return out;
}

// The empty owner finds slot 0 only when some object has no owner.
int CompletionDictionary::ownerIndex(const QString& owner) const {
    const QString key = owner.toUpper();
    auto it = std::lower_bound(indexKeys_.begin(), indexKeys_.end(), key);
    return it != indexKeys_.end() && *it == key ? int(it - indexKeys_.begin()) : -1;
}

// With an owner given, the first object of that owner wins. Otherwise the last match of the
// current owner beats one owned by PUBLIC, and another owner's match gives null. Without
// caseInsensitive the name must match exactly.
const DictObject* CompletionDictionary::find(const QString& owner, const QString& name) const {
    const QString n = name.toUpper();
    auto it = std::lower_bound(sortKeys_.begin(), sortKeys_.end(), n);
    const DictObject* current = nullptr;
    const DictObject* publicOne = nullptr;
    for (; it != sortKeys_.end() && *it == n; ++it) {
        const DictObject& o = objects_[std::size_t(it - sortKeys_.begin())];
        if (!caseInsensitive && o.name != name) continue;
        if (!owner.isEmpty()) {
            if (o.owner.compare(owner, Qt::CaseInsensitive) == 0) return &o;
            continue;
        }
        if (o.owner.compare(currentOwner, Qt::CaseInsensitive) == 0) current = &o;
        else if (o.owner.compare(QStringLiteral("PUBLIC"), Qt::CaseInsensitive) == 0) publicOne = &o;
    }
    return current ? current : publicOne;
}

// An empty vector means loaded and known to have none.
const std::vector<DictColumn>* CompletionDictionary::columnsOf(const QString& owner, const QString& name) const {
    auto it = columns_.find(key(owner, name));
    return it == columns_.end() ? nullptr : &it->second.items;
}

const std::vector<DictMember>* CompletionDictionary::membersOf(const QString& owner, const QString& package) const {
    auto it = members_.find(key(owner, package));
    return it == members_.end() ? nullptr : &it->second.items;
}

QStringList CompletionDictionary::owners() const { return owners_; }

bool CompletionDictionary::hasOwner(const QString& owner) const {
    return std::binary_search(ownerKeys_.begin(), ownerKeys_.end(), owner.toUpper());
}

std::vector<std::pair<QString, QString>> CompletionDictionary::loadedColumns() const {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [k, v] : columns_) out.emplace_back(v.owner, v.name);
    return out;
}

std::vector<std::pair<QString, QString>> CompletionDictionary::loadedMembers() const {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [k, v] : members_) out.emplace_back(v.owner, v.name);
    return out;
}
