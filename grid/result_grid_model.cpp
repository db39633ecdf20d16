/*
 * Presents a recordset as a flat Qt table whose rows are records, group header rows and an
 * optional trailing new-row line. setRecordset, arrange and refresh funnel into resetRows, which
 * counts records, lets computeGroups split the sorted records into nested groups and lets
 * layoutRows turn those groups into segments that map view rows to group headers or runs of
 * records. ref resolves a view row through those segments and rowOfRecord goes the other way.
 * Edits go to the recordset's current record through writeCell and updateRow. Writing a pending
 * row may re-sort and regroup, which renumbers records, so callers holding record indices watch
 * resets_ and find their records again by bookmark.
 */
#include "grid/result_grid_model.h"
#include "db/values.h"
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Names the grid as the source of the error set when a beforeRowUpdate handler cancels the save.
const QString kSource = QStringLiteral("ResultGrid");
// Only DisplayRole is cut, so EditRole still gives an editor the whole value.
constexpr qsizetype kDisplayLimit = 1024;  // longer texts are cut for painting only

// Treats an invalid QVariant and a null one alike: both show as empty text and get their own
// marker in group keys.
bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Equality as the recordset's sort sees it, so that equal values are always adjacent.
bool SameGroupValue(const QVariant& a, const QVariant& b) { return db::CompareValues(a, b) == 0; }

// Uses fixed notation with the shortest digits that round-trip for zero and magnitudes from 1e-6
// up to below 1e15, so 0.5 shows as "0.5"; values outside that range, such as 1e20 or 1e-7, use
// exponent form.
QString NumberText(double d) {
    if (!std::isfinite(d)) return QString::number(d);
    const double m = std::fabs(d);
    if (m == 0 || (m >= 1e-6 && m < 1e15)) return QString::number(d, 'f', QLocale::FloatingPointShortest);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

ResultGridModel::ResultGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Gives the text shown in cells, group rows and group keys, and also the text an editor starts
// from. Null gives an empty string. Datetimes show only the time in a DBTime column, and only the
// date in a DBDate column or when the time is midnight. Bytes in a non-binary column are decoded
// as UTF-8; in a binary column a 40-byte value shows "0x", the hex of its first 32 bytes (64
// digits) and "...".
QString ResultGridModel::DisplayText(const db::Field& field, const QVariant& value) {
    if (IsNull(value)) return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return NumberText(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (field.type == db::Type::DBTime) return dt.time().toString(QStringLiteral("HH:mm:ss"));
        if (field.type == db::Type::DBDate || dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (!db::IsBinaryType(field.type)) return QString::fromUtf8(bytes);
        return QStringLiteral("0x") + QString::fromLatin1(bytes.left(32).toHex()) +
               (bytes.size() > 32 ? QStringLiteral("...") : QString());
    }
    default: return value.toString();
    }
}

// ---- binding ----

void ResultGridModel::setRecordset(std::shared_ptr<db::Recordset> recordset) {
    // Everything tied to the old recordset's columns is dropped inside the reset, so views never
    // see captions, keys or groups that point at the new recordset's columns.
    beginResetModel();
    rs_ = std::move(recordset);
    captions_.clear();
    sortKeys_.clear();
    groupBy_.clear();
    collapsed_.clear();
    appliedSort_ = false;
    appliedSortText_.clear();
    lastError_ = db::DbError{};
    resetRows();
    endResetModel();
    emit arrangementChanged();
}

// Bumps resets_ so moveTo and deleteRecords can tell that record indices may have moved.
// recordCount_ is set first because computeGroups reads it, and computeGroups runs before
// layoutRows because the layout is built from the groups.
void ResultGridModel::resetRows() {
    ++resets_;
    recordCount_ = rs_ ? rs_->recordCount() : 0;
    computeGroups();
    layoutRows();
}

// Writes any pending edit first, and that write may regroup by itself. When grouped, the sort is
// applied again only if the write succeeded; if setSort fails, appliedSortText_ keeps its old
// text.
void ResultGridModel::refresh() {
    if (!rs_) return;
    const bool written = updateRow();
    bool arrangement = false;
    beginResetModel();
    if (!groupBy_.empty()) {
        // Rows added or changed outside the grid may belong anywhere: sort again.
        if (written && rs_->setSort(sortText(groupBy_, sortKeys_))) appliedSortText_ = rs_->sort();
    } else if (appliedSort_ && rs_->sort() != appliedSortText_) {
        // Someone else sorted the recordset: its order now rules.
        sortKeys_.clear();
        appliedSort_ = false;
        appliedSortText_.clear();
        arrangement = true;
    }
    resetRows();
    endResetModel();
    if (arrangement) emit arrangementChanged();
}

// Takes the cheap path only when nothing is grouped or sorted and the count grew, for example from
// 10 to 13 records inserts rows 10 to 12 and the new-row line moves to 13. A shrinking count,
// grouping or a sort falls back to a full refresh.
void ResultGridModel::rowsAppended() {
    if (!rs_) return;
    const qint64 count = rs_->recordCount();
    if (!groupBy_.empty() || !rs_->sort().isEmpty() || count < recordCount_) return refresh();
    if (count == recordCount_) return;
    // The new-row line stays last: the rows go in before it.
    beginInsertRows(QModelIndex(), int(rows_), int(rows_ + (count - recordCount_) - 1));
    rows_ += count - recordCount_;
    recordCount_ = count;
    // With no groups, a groupedCount_ of zero keeps every record in layoutRows' tail.
    groupedCount_ = 0;
    endInsertRows();
}

// Returns true while busy_ holds a message, after turning that message into a Generic error and
// emitting refused. Callers stop as soon as it returns true.
bool ResultGridModel::refuseWhileBusy() {
    if (busy_.isEmpty()) return false;
    lastError_ = db::DbError{};
    lastError_.number = db::Error::Generic;
    lastError_.source = QStringLiteral("Kelvora");
    lastError_.description = busy_;
    emit refused(busy_);
    return true;
}

void ResultGridModel::refreshRecord(qint64 record) { notifyRecord(record); }

// A changed count needs a full relayout; otherwise every cell and the vertical header are
// repainted, because the header shows each record's status mark.
void ResultGridModel::statusesChanged() {
    if (!rs_) return;
    if (rs_->recordCount() != recordCount_) {
        beginResetModel();
        resetRows();
        endResetModel();
        return;
    }
    if (rowCount() == 0) return;
    if (columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// ---- columns ----

int ResultGridModel::columnIndex(const QString& key) const { return rs_ ? rs_->fieldIndex(key.trimmed()) : -1; }

QString ResultGridModel::columnKey(int column) const {
    if (!rs_ || column < 0 || column >= rs_->fieldCount()) return {};
    return rs_->field(column).name;
}

// A null entry means no caption was set, so the field name is shown instead.
QString ResultGridModel::columnCaption(int column) const {
    if (column >= 0 && size_t(column) < captions_.size() && !captions_[size_t(column)].isNull())
        return captions_[size_t(column)];
    return columnKey(column);
}

void ResultGridModel::setColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= columnCount()) return;
    // Captions are stored lazily, so the list grows only when a caption is first set for a column.
    if (captions_.size() < size_t(columnCount())) captions_.resize(size_t(columnCount()));
    // Stores an empty rather than a null string, so a caption deliberately set to blank still
    // hides the field name.
    captions_[size_t(column)] = caption.isNull() ? QStringLiteral("") : caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---- sorting and grouping ----

QString ResultGridModel::sortText(const std::vector<GridSortKey>& groups, const std::vector<GridSortKey>& keys) const {
    // Builds the sort text with the group columns first and then the sort keys. For example, group
    // DEPT with key ID descending gives "[DEPT], [ID] DESC". Putting groups first makes equal
    // group values contiguous, which computeGroups relies on.
    QStringList parts;
    for (const auto* list : {&groups, &keys})
        for (const GridSortKey& k : *list)
            parts << QLatin1Char('[') + columnKey(k.column) + QLatin1Char(']') +
                         (k.descending ? QStringLiteral(" DESC") : QString());
    return parts.join(QStringLiteral(", "));
}

// Drops out-of-range columns and repeated ones; the first use of a column wins, so a grouped
// column cannot also be a sort key. Without a recordset it returns true and stores nothing.
bool ResultGridModel::arrange(std::vector<GridSortKey> groups, std::vector<GridSortKey> sortKeys) {
    const int fields = columnCount();
    std::vector<GridSortKey> g, k;
    auto taken = [&](int c) {
        auto same = [c](const GridSortKey& x) { return x.column == c; };
        return std::any_of(g.begin(), g.end(), same) || std::any_of(k.begin(), k.end(), same);
    };
    for (const GridSortKey& key : groups)
        if (key.column >= 0 && key.column < fields && !taken(key.column)) g.push_back(key);
    for (const GridSortKey& key : sortKeys)
        if (key.column >= 0 && key.column < fields && !taken(key.column)) k.push_back(key);
    if (!rs_) return true;
    if (refuseWhileBusy()) return false;
    if (!updateRow()) return false;

    const QString text = sortText(g, k);
    beginResetModel();
    bool ok = true;
    // An empty text is still passed on when this model sorted before, so that its earlier sort is
    // cleared.
    if (!text.isEmpty() || appliedSort_) ok = rs_->setSort(text);
    if (ok) {
        // Collapsed groups are forgotten only when the grouping itself changes, so re-sorting
        // under the same groups keeps them collapsed.
        if (groupBy_ != g) collapsed_.clear();
        groupBy_ = std::move(g);
        sortKeys_ = std::move(k);
        appliedSort_ = !text.isEmpty();
        appliedSortText_ = rs_->sort();
    } else {
        lastError_ = rs_->lastError();
    }
    resetRows();
    endResetModel();
    if (ok) emit arrangementChanged();
    return ok;
}

// Sorts descending whenever the column already leads the sort keys, whatever its direction;
// otherwise it sorts ascending. In both cases every other sort key is dropped.
bool ResultGridModel::sortByHeader(int column) {
    if (column < 0 || column >= columnCount()) return false;
    const bool descending = !sortKeys_.empty() && sortKeys_.front().column == column;
    return setSortKeys({GridSortKey{column, descending}});
}

// Makes one pass over the sorted records and builds groups_ in pre-order, so a group's descendants
// are the entries from i+1 up to its end. Example with levels DEPT, JOB and records
// (A,x),(A,x),(A,y),(B,y): A and x open at record 0; at record 2 x closes with count 2 and y
// opens; at record 3 y and then A close (A has count 3) and B and a new y open.
void ResultGridModel::computeGroups() {
    groups_.clear();
    groupedCount_ = 0;
    if (!rs_ || groupBy_.empty()) return;
    const int levels = int(groupBy_.size());
    std::vector<int> open(size_t(levels), -1);
    std::vector<QVariant> current(static_cast<size_t>(levels));
    auto close = [&](int fromLevel, qint64 end) {
        for (int l = levels - 1; l >= fromLevel; --l) {
            int& o = open[size_t(l)];
            if (o < 0) continue;
            groups_[size_t(o)].count = end - groups_[size_t(o)].first;
            groups_[size_t(o)].end = int(groups_.size());
            o = -1;
        }
    };
    const qint64 n = recordCount_;
    for (qint64 r = 0; r < n; ++r) {
        // Record 0 opens a group at every level. For later records, changed stays at levels until
        // a level's value differs from the previous record.
        int changed = r == 0 ? 0 : levels;
        for (int l = 0; l < levels; ++l) {
            QVariant v = rs_->valueAt(r, groupBy_[size_t(l)].column);
            // Once a level has changed, every deeper level takes its new value without comparing,
            // because those groups open afresh.
            if (changed == levels && SameGroupValue(v, current[size_t(l)])) continue;
            if (changed == levels) changed = l;
            current[size_t(l)] = std::move(v);
        }
        // No level changed, so the record joins the groups that are already open.
        if (changed == levels) continue;
        close(changed, r);
        for (int l = changed; l < levels; ++l) {
            Group g;
            g.level = l;
            g.parent = l > 0 ? open[size_t(l - 1)] : -1;
            g.first = r;
            g.value = current[size_t(l)];
            open[size_t(l)] = int(groups_.size());
            groups_.push_back(std::move(g));
        }
    }
    close(0, n);
    // Marks how many records the groups cover; records added later fall into layoutRows' tail.
    groupedCount_ = n;
    // Group keys survive a rebuild, so expanded states come back from collapsed_.
    if (!collapsed_.isEmpty())
        for (size_t i = 0; i < groups_.size(); ++i) groups_[i].expanded = !collapsed_.contains(groupKey(int(i)));
}

// Fills segments_, each a group header row or a run of consecutive records starting at a view row.
// Both rows and records ascend, which ref and rowOfRecord rely on. A collapsed group jumps to its
// end and skips its descendants. In the example above, fully expanded: A at row 0, x at 1, records
// 0-1 at 2, y at 4, record 2 at 5, B at 6, y at 7, record 3 at 8, nine rows.
void ResultGridModel::layoutRows() {
    segments_.clear();
    qint64 row = 0;
    if (!groups_.empty()) {
        const int leafLevel = int(groupBy_.size()) - 1;
        size_t i = 0;
        while (i < groups_.size()) {
            const Group& g = groups_[i];
            segments_.push_back({row, g.first, int(i)});
            ++row;
            if (!g.expanded) {
                i = size_t(g.end);
                continue;
            }
            if (g.level == leafLevel) {
                segments_.push_back({row, g.first, -1});
                row += g.count;
            }
            ++i;
        }
    }
    // Records added since grouping (a row typed into the new-row line) follow the groups.
    const qint64 tail = recordCount_ - groupedCount_;
    if (tail > 0) {
        // With no segments, ref and rowOfRecord map rows to records one to one, so the tail needs
        // a segment only after groups.
        if (!segments_.empty()) segments_.push_back({row, groupedCount_, -1});
        row += tail;
    }
    rows_ = row;
}

// Identifies a group by its ancestors' values and its own, separated by 0x1F, with 0x1E for null.
// Display text is lowercased, so values differing only in case give the same key. These keys let
// collapsed states outlive the rebuilding of groups_.
QString ResultGridModel::groupKey(int group) const {
    const Group& g = groups_[size_t(group)];
    const QString parent = g.parent >= 0 ? groupKey(g.parent) : QString();
    const db::Field& field = rs_->field(groupBy_[size_t(g.level)].column);
    return parent + QChar(0x1F) + (IsNull(g.value) ? QStringLiteral("\x1E") : DisplayText(field, g.value).toLower());
}

// ---- rows ----

ResultGridModel::RowRef ResultGridModel::ref(int row) const {
    // Rows past the laid-out ones are nothing except row rows_, which is the new-row line when
    // allowed. Otherwise upper_bound and a step back find the last segment starting at or before
    // the row; the first segment always starts at row 0. In the example, row 3 falls in the run at
    // row 2 and gives record 1.
    if (row < 0) return {};
    if (row < rows_) {
        if (segments_.empty()) return {GridRowKind::Record, -1, row};
        auto it = std::upper_bound(segments_.begin(), segments_.end(), qint64(row),
                                   [](qint64 r, const Segment& s) { return r < s.row; });
        --it;
        if (it->group >= 0) return {GridRowKind::Group, it->group, -1};
        return {GridRowKind::Record, -1, it->record + (row - it->row)};
    }
    if (row == rows_ && allowAddNew_ && rs_) return {GridRowKind::NewRow, -1, -1};
    return {};
}

GridRowKind ResultGridModel::rowKind(int row) const { return ref(row).kind; }

qint64 ResultGridModel::recordAt(int row) const { return ref(row).record; }

// Gives -1 for a record hidden under a collapsed group. The record's run is bounded by the next
// segment's row.
int ResultGridModel::rowOfRecord(qint64 record) const {
    if (record < 0 || record >= recordCount_) return -1;
    if (segments_.empty()) return int(record);
    auto it = std::upper_bound(segments_.begin(), segments_.end(), record,
                               [](qint64 r, const Segment& s) { return r < s.record; });
    if (it == segments_.begin()) return -1;
    const auto at = it - 1;
    if (at->group >= 0) return -1;  // a collapsed group holds it
    const qint64 end = it == segments_.end() ? rows_ : it->row;
    const qint64 row = at->row + (record - at->record);
    return row < end ? int(row) : -1;
}

// Scans every record, so the cost grows with the recordset; it gives -1 once the bookmark is gone.
qint64 ResultGridModel::recordOfBookmark(db::Bookmark bookmark) const {
    if (!rs_ || bookmark < 0) return -1;
    for (qint64 i = 0; i < recordCount_; ++i)
        if (rs_->bookmarkAt(i) == bookmark) return i;
    return -1;
}

int ResultGridModel::groupLevel(int row) const {
    const RowRef r = ref(row);
    return r.kind == GridRowKind::Group ? groups_[size_t(r.group)].level : -1;
}

int ResultGridModel::groupColumn(int row) const {
    const int level = groupLevel(row);
    return level >= 0 ? groupBy_[size_t(level)].column : -1;
}

QVariant ResultGridModel::groupValue(int row) const {
    const RowRef r = ref(row);
    return r.kind == GridRowKind::Group ? groups_[size_t(r.group)].value : QVariant();
}

qint64 ResultGridModel::groupRecordCount(int row) const {
    const RowRef r = ref(row);
    return r.kind == GridRowKind::Group ? groups_[size_t(r.group)].count : 0;
}

QString ResultGridModel::groupText(int row) const {
    const RowRef r = ref(row);
    if (r.kind != GridRowKind::Group) return {};
    const Group& g = groups_[size_t(r.group)];
    const int column = groupBy_[size_t(g.level)].column;
    return columnCaption(column) + QStringLiteral(": ") + DisplayText(rs_->field(column), g.value) +
           QStringLiteral(" (") + QString::number(g.count) + QLatin1Char(')');
}

bool ResultGridModel::isGroupExpanded(int row) const {
    const RowRef r = ref(row);
    return r.kind == GridRowKind::Group && groups_[size_t(r.group)].expanded;
}

// Lays out the new rows, then puts the old layout back so that begin*Rows sees the model as it
// was. The changed rows are the block directly under the group row, so expanding a collapsed leaf
// of 5 records inserts the rows from row+1 to row+5.
void ResultGridModel::setGroupExpanded(int row, bool expanded) {
    const RowRef r = ref(row);
    if (r.kind != GridRowKind::Group || groups_[size_t(r.group)].expanded == expanded) return;
    groups_[size_t(r.group)].expanded = expanded;
    if (expanded)
        collapsed_.remove(groupKey(r.group));
    else
        collapsed_.insert(groupKey(r.group));
    // Only the rows right under the group row come or go.
    const qint64 oldRows = rows_;
    std::vector<Segment> oldSegments = segments_;
    layoutRows();
    const qint64 newRows = rows_;
    std::vector<Segment> newSegments;
    newSegments.swap(segments_);
    segments_.swap(oldSegments);
    rows_ = oldRows;
    if (newRows > oldRows) {
        beginInsertRows(QModelIndex(), row + 1, int(row + newRows - oldRows));
        segments_.swap(newSegments);
        rows_ = newRows;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row + 1, int(row + oldRows - newRows));
        segments_.swap(newSegments);
        rows_ = newRows;
        endRemoveRows();
    }
    notifyRow(row);
}

// Rebuilds collapsed_ from scratch: every key when collapsing, none when expanding.
void ResultGridModel::setAllGroupsExpanded(bool expanded) {
    if (groups_.empty()) return;
    beginResetModel();
    collapsed_.clear();
    for (size_t i = 0; i < groups_.size(); ++i) {
        groups_[i].expanded = expanded;
        if (!expanded) collapsed_.insert(groupKey(int(i)));
    }
    layoutRows();
    endResetModel();
}

// ---- editing ----

void ResultGridModel::setAllowEdit(bool allow) { allowEdit_ = allow; }

void ResultGridModel::setAllowAddNew(bool allow) {
    if (allow == allowAddNew_) return;
    // Any pending added record is written before the new-row line it came from goes away.
    if (!allow && rs_ && rs_->editMode() == db::EditMode::Add) updateRow();
    const int line = int(rows_);
    // Without a recordset rowCount is already zero, so only the flag changes.
    if (!rs_) {
        allowAddNew_ = allow;
        return;
    }
    if (allow) {
        beginInsertRows(QModelIndex(), line, line);
        allowAddNew_ = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), line, line);
        allowAddNew_ = false;
        endRemoveRows();
    }
}

// A cell is editable only with a recordset, a column in range, nothing busy, a lock that is not
// read-only and a non-binary column. The new-row line also needs allowAddNew_; a record needs
// allowEdit_ and must not be deleted.
bool ResultGridModel::isCellEditable(int row, int column) const {
    if (!rs_ || column < 0 || column >= rs_->fieldCount() || !busy_.isEmpty()) return false;
    if (rs_->lockType() == db::LockType::ReadOnly || db::IsBinaryType(rs_->field(column).type)) return false;
    const RowRef r = ref(row);
    if (r.kind == GridRowKind::NewRow) return allowAddNew_;
    return r.kind == GridRowKind::Record && allowEdit_ && rs_->statusAt(r.record) != db::RecordStatus::Deleted;
}

bool ResultGridModel::isEditing() const { return rs_ && rs_->editMode() != db::EditMode::None; }

// absolutePosition counts from 1, so position 1 is record 0, and anything below 1 gives -1.
qint64 ResultGridModel::editingRecord() const {
    if (!isEditing()) return -1;
    const qint64 p = rs_->absolutePosition();
    return p >= 1 ? p - 1 : -1;
}

bool ResultGridModel::fail(const db::DbError& error) {
    lastError_ = error;
    emit editFailed(error);
    return false;
}

// Takes the record by reference and updates it when writing the pending row renumbers records; it
// fails if the record vanished.
bool ResultGridModel::moveTo(qint64& record) {
    if (!rs_ || record < 0 || record >= recordCount_) return false;
    if (isEditing() && editingRecord() != record) {
        // Writing the pending row may regroup, which moves records: follow by bookmark.
        const db::Bookmark mark = rs_->bookmarkAt(record);
        const quint64 before = resets_;
        if (!updateRow()) return false;
        if (resets_ != before) {
            record = recordOfBookmark(mark);
            if (record < 0) return false;
        }
    }
    // The record index is converted to the recordset's 1-based position.
    if (rs_->absolutePosition() != record + 1 && !rs_->setAbsolutePosition(record + 1)) return fail(rs_->lastError());
    return true;
}

// Compares the current record's values with the values of its leaf group and each ancestor. A
// record outside the groups, such as one in the tail, counts as changed so that it gets placed.
bool ResultGridModel::groupValuesChanged(qint64 record) const {
    int g = leafGroupOf(record);
    if (g < 0) return true;
    for (; g >= 0; g = groups_[size_t(g)].parent) {
        const int column = groupBy_[size_t(groups_[size_t(g)].level)].column;
        if (!SameGroupValue(rs_->value(column), groups_[size_t(g)].value)) return true;
    }
    return false;
}

// In pre-order the last group starting at or before the record is the deepest one holding it, for
// example x rather than A for record 1.
int ResultGridModel::leafGroupOf(qint64 record) const {
    if (groups_.empty() || record < 0 || record >= groupedCount_) return -1;
    auto it = std::upper_bound(groups_.begin(), groups_.end(), record,
                               [](qint64 r, const Group& g) { return r < g.first; });
    return int(it - groups_.begin()) - 1;
}

// Returns true when nothing is pending. A beforeRowUpdate handler can cancel the save and make it
// fail. Added records always regroup because they sit outside the groups, and regrouping goes
// through arrange, which bumps resets_.
bool ResultGridModel::updateRow() {
    if (!isEditing()) return true;
    const qint64 record = editingRecord();
    bool cancel = false;
    emit beforeRowUpdate(record, &cancel);
    if (cancel) {
        lastError_ = db::DbError{db::Error::Cancelled, kSource, QStringLiteral("The row was not saved"), {}, 0};
        return false;
    }
    const bool regroup = !groupBy_.empty() && (rs_->editMode() == db::EditMode::Add || groupValuesChanged(record));
    if (!rs_->update()) return fail(rs_->lastError());
    if (regroup)
        arrange(groupBy_, sortKeys_);
    else
        notifyRecord(record);
    return true;
}

// Cancelling an edit of an existing record only repaints its row. If the added record cannot be
// located, the model is reset.
void ResultGridModel::cancelRowEdit() {
    if (!isEditing()) return;
    const qint64 record = editingRecord();
    if (rs_->editMode() != db::EditMode::Add) {
        rs_->cancelUpdate();
        notifyRecord(record);
        return;
    }
    const int row = rowOfRecord(record);
    if (row < 0) {
        rs_->cancelUpdate();
        beginResetModel();
        resetRows();
        endResetModel();
        return;
    }
    // The new record's row turns back into the new-row line; the line after it goes.
    const int gone = allowAddNew_ && row == rows_ - 1 ? row + 1 : row;
    beginRemoveRows(QModelIndex(), gone, gone);
    rs_->cancelUpdate();
    recordCount_ = rs_->recordCount();
    layoutRows();
    endRemoveRows();
    notifyRow(row);
}

// On the new-row line it writes any pending row, adds a record and inserts a fresh line after it.
// If setting the value fails, both the line and the added record are undone. cellEdited reports
// recordCount_ - 1 as the added record.
bool ResultGridModel::writeCell(int row, int column, const QVariant& value) {
    if (!rs_ || column < 0 || column >= rs_->fieldCount() || refuseWhileBusy()) return false;
    const RowRef r = ref(row);
    if (r.kind == GridRowKind::NewRow) {
        if (!updateRow()) return false;
        const int at = int(rows_);
        if (!rs_->addNew()) return fail(rs_->lastError());
        // The line's row becomes the new record (so an open editor stays on it); a fresh line
        // follows.
        beginInsertRows(QModelIndex(), at + 1, at + 1);
        recordCount_ = rs_->recordCount();
        layoutRows();
        endInsertRows();
        if (!rs_->setValue(column, value)) {
            const db::DbError error = rs_->lastError();
            beginRemoveRows(QModelIndex(), at + 1, at + 1);
            rs_->cancelUpdate();
            recordCount_ = rs_->recordCount();
            layoutRows();
            endRemoveRows();
            notifyRow(at);
            return fail(error);
        }
        notifyRow(at);
        emit cellEdited(recordCount_ - 1, column);
        return true;
    }
    if (r.kind != GridRowKind::Record) return false;
    qint64 record = r.record;
    if (!moveTo(record)) return false;
    if (!rs_->setValue(column, value)) return fail(rs_->lastError());
    notifyRecord(record);
    emit cellEdited(record, column);
    return true;
}

// Takes record indices in any order: {5,2,5,-1,9} with 8 records becomes {5,2}. Bookmarks are
// taken before the pending row is written because that write may renumber records; records whose
// bookmark is gone are dropped.
bool ResultGridModel::deleteRecords(std::vector<qint64> records) {
    if (!rs_ || refuseWhileBusy()) return false;
    std::sort(records.begin(), records.end(), std::greater<>());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    std::erase_if(records, [&](qint64 r) { return r < 0 || r >= recordCount_; });
    if (records.empty()) return true;
    std::vector<db::Bookmark> marks;
    for (qint64 r : records) marks.push_back(rs_->bookmarkAt(r));
    const quint64 before = resets_;
    if (!updateRow()) return false;
    if (resets_ != before) {
        std::unordered_map<db::Bookmark, qint64> where;
        for (db::Bookmark b : marks) where.emplace(b, -1);
        for (qint64 i = 0; i < recordCount_; ++i) {
            auto it = where.find(rs_->bookmarkAt(i));
            if (it != where.end()) it->second = i;
        }
        records.clear();
        for (const auto& [b, i] : where)
            if (i >= 0) records.push_back(i);
        std::sort(records.begin(), records.end(), std::greater<>());
    }
    const bool grouped = !groupBy_.empty();
    // When grouped, a single reset covers every deletion; otherwise each row is removed or
    // repainted as it goes.
    if (grouped) beginResetModel();
    bool ok = true;
    // From the last record back, so the indices still to delete stay valid.
    for (qint64 record : records) {
        const int row = grouped ? -1 : rowOfRecord(record);
        if (!rs_->setAbsolutePosition(record + 1) || !rs_->deleteRecord()) {
            ok = fail(rs_->lastError());
            break;
        }
        if (grouped) continue;
        // A count that did not drop means the recordset still lists the record.
        if (rs_->recordCount() < recordCount_) {
            beginRemoveRows(QModelIndex(), row, row);
            recordCount_ = rs_->recordCount();
            layoutRows();
            endRemoveRows();
        } else {
            notifyRow(row);  // still shown (pending-records filter), now marked deleted
        }
    }
    if (grouped) {
        // Deleting keeps the order, so the groups only need counting again.
        resetRows();
        endResetModel();
    }
    return ok;
}

void ResultGridModel::notifyRecord(qint64 record) { notifyRow(rowOfRecord(record)); }

// Rows outside the model, such as -1 for a hidden record, are ignored.
void ResultGridModel::notifyRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    if (columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

// ---- QAbstractItemModel ----

int ResultGridModel::rowCount(const QModelIndex& parent) const {
    // The new-row line is one row past the laid-out rows.
    if (parent.isValid() || !rs_) return 0;
    return int(rows_) + (allowAddNew_ ? 1 : 0);
}

int ResultGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !rs_) return 0;
    return rs_->fieldCount();
}

// The custom roles answer for every kind of row. After them, group rows show text only in the
// first column and the new-row line shows empty text.
QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
    if (!rs_ || !index.isValid()) return {};
    const RowRef r = ref(index.row());
    const int column = index.column();
    switch (role) {
    case RowKindRole: return int(r.kind);
    case RecordRole: return r.record;
    case GroupLevelRole: return r.kind == GridRowKind::Group ? groups_[size_t(r.group)].level : -1;
    case GroupExpandedRole: return r.kind == GridRowKind::Group && groups_[size_t(r.group)].expanded;
    case GroupTextRole: return r.kind == GridRowKind::Group ? groupText(index.row()) : QString();
    case StatusRole: return int(r.kind == GridRowKind::Record ? rs_->statusAt(r.record) : db::RecordStatus::Unchanged);
    default: break;
    }
    if (r.kind == GridRowKind::Group) return role == Qt::DisplayRole && column == 0 ? groupText(index.row()) : QVariant();
    if (r.kind == GridRowKind::NewRow) return role == Qt::DisplayRole || role == Qt::EditRole ? QString() : QVariant();
    if (r.kind != GridRowKind::Record) return {};
    switch (role) {
    case ValueRole: return rs_->valueAt(r.record, column);
    // The editor gets the full, uncut display text, which setData compares against.
    case Qt::EditRole: return DisplayText(rs_->field(column), rs_->valueAt(r.record, column));
    case Qt::DisplayRole: {
        QString text = DisplayText(rs_->field(column), rs_->valueAt(r.record, column));
        if (text.size() > kDisplayLimit) {
            text.truncate(kDisplayLimit);
            text += QStringLiteral("...");
        }
        // One line per row: line breaks would push the text out of the cell.
        for (QChar& c : text)
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
        return text;
    }
    case Qt::TextAlignmentRole: {
        // A column of mixed values aligns each value by its own type.
        const bool number = rs_->column(column).kind() == db::StorageKind::Variant
                                ? db::IsNumberValue(rs_->valueAt(r.record, column))
                                : db::IsIntegerType(rs_->field(column).type) || db::IsFloatingType(rs_->field(column).type);
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default: return {};
    }
}

// The editing mark takes precedence over the record's status mark.
QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return columnCaption(section);
    const RowRef r = ref(section);
    if (r.kind == GridRowKind::NewRow) return kNewRowMark;
    if (r.kind != GridRowKind::Record) return QString();
    if (r.record == editingRecord()) return kEditingMark;
    switch (rs_->statusAt(r.record)) {
    case db::RecordStatus::New: return kNewRecordMark;
    case db::RecordStatus::Modified: return kModifiedMark;
    case db::RecordStatus::Deleted: return kDeletedMark;
    default: return QString();
    }
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isCellEditable(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

// A string equal to the current edit text counts as success without writing, so no edit or added
// record starts.
bool ResultGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !isCellEditable(index.row(), index.column())) return false;
    // An editor closed without a change must not start an edit (nor add a record).
    if (value.typeId() == QMetaType::QString && value.toString() == data(index, Qt::EditRole).toString()) return true;
    return writeCell(index.row(), index.column(), value);
}
