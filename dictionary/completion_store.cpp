/*
 * Turns a CompletionDictionary into one compressed byte snapshot and back, and keeps that snapshot
 * in a local SQLite table with one row per server and user. Encoding gives each owner, type and
 * target-owner text a number through a Pool and writes the object list against those numbers. It
 * then writes every loaded column list and member list under its owner and name. Decoding reads
 * the same layout in the same order and rebuilds the dictionary through addObject, setColumns and
 * setMembers, then calls finish. It returns null at the first mismatch, so a caller never gets a
 * half-read dictionary.
 */
#include "dictionary/completion_store.h"
#include "db/connection.h"
#include "db/recordset.h"
#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QIODevice>

namespace {

constexpr quint32 kMagic = 0x4B434431;  // "KCD1": the layout below; another one is not read
// The primary key on (server, username) is what lets the later "insert or replace" overwrite the
// previous snapshot instead of adding a second row.
const QString kTable = QStringLiteral(
    "create table if not exists completion_cache(server text not null, username text not null, read_at text not null,"
    " data blob not null, primary key(server, username))");

// Owners and types repeat across thousands of objects: each is written once and named by number.
class Pool {
public:
    // Numbers are handed out from 0 in first-seen order, so texts_[n] is always the text numbered
    // n. For example, owners "A", "B", "A" get 0, 1, 0 and texts() is ["A", "B"].
    quint32 number(const QString& text) {
        auto it = numbers_.find(text);
        if (it != numbers_.end()) return *it;
        const quint32 n = quint32(texts_.size());
        numbers_.insert(text, n);
        texts_ << text;
        return n;
    }
    const QStringList& texts() const { return texts_; }

private:
    QHash<QString, quint32> numbers_;
    QStringList texts_;
};

// Strings go out as UTF-8 inside a length-prefixed QByteArray; Read must mirror this exactly or
// every later field shifts.
void Write(QDataStream& out, const QString& text) { out << text.toUtf8(); }

QString Read(QDataStream& in) {
    QByteArray bytes;
    in >> bytes;
    return QString::fromUtf8(bytes);
}

db::Parameter TextParameter(const QString& text) {
    db::Parameter p;
    p.value = text;
    return p;
}

}  // namespace

QByteArray EncodeCompletionDictionary(const CompletionDictionary& d) {
    Pool pool;
    QByteArray objects;
    {
        QDataStream out(&objects, QIODevice::WriteOnly);
        for (const DictObject& o : d.objects()) {
            out << pool.number(o.owner) << pool.number(o.type) << pool.number(o.targetOwner);
            Write(out, o.name);
            Write(out, o.targetName);
        }
    }
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    // Pinning the stream version keeps the encoding of quint32, bool and QByteArray fixed; Decode
    // sets the same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic;
    Write(out, d.currentOwner);
    out << d.caseInsensitive << quint32(pool.texts().size());
    for (const QString& text : pool.texts()) Write(out, text);
    // The object blob is preceded by its object count, since the blob is one length-prefixed
    // QByteArray that Decode reads whole.
    out << quint32(d.objects().size()) << objects;
    const auto loadedColumns = d.loadedColumns();
    out << quint32(loadedColumns.size());
    for (const auto& [owner, name] : loadedColumns) {
        Write(out, owner);
        Write(out, name);
        // The dereference relies on columnsOf returning a list for every pair that loadedColumns
        // reports; membersOf below is used the same way.
        const std::vector<DictColumn>& columns = *d.columnsOf(owner, name);
        out << quint32(columns.size());
        for (const DictColumn& c : columns) {
            Write(out, c.name);
            Write(out, c.type);
        }
    }
    const auto loadedMembers = d.loadedMembers();
    out << quint32(loadedMembers.size());
    for (const auto& [owner, name] : loadedMembers) {
        Write(out, owner);
        Write(out, name);
        const std::vector<DictMember>& members = *d.membersOf(owner, name);
        out << quint32(members.size());
        for (const DictMember& m : members) {
            Write(out, m.name);
            Write(out, m.kind);
            Write(out, m.parameters);
            Write(out, m.returns);
        }
    }
    // Level 1 compression trades size for speed.
    return qCompress(raw, 1);
}

std::shared_ptr<CompletionDictionary> DecodeCompletionDictionary(const QByteArray& bytes) {
    const QByteArray raw = qUncompress(bytes);
    // qUncompress gives an empty array for input it cannot inflate; a real snapshot is never empty
    // because the magic is always written.
    if (raw.isEmpty()) return nullptr;
    QDataStream in(raw);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    in >> magic;
    if (magic != kMagic) return nullptr;
    auto d = std::make_shared<CompletionDictionary>();
    d->currentOwner = Read(in);
    quint32 count = 0;
    in >> d->caseInsensitive >> count;
    // Counts are never trusted for an allocation: a damaged one ends in a stream error.
    QStringList pool;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) pool << Read(in);
    QByteArray objects;
    in >> count >> objects;
    {
        QDataStream objectsIn(objects);
        for (quint32 i = 0; i < count && objectsIn.status() == QDataStream::Ok; ++i) {
            quint32 owner = 0, type = 0, targetOwner = 0;
            objectsIn >> owner >> type >> targetOwner;
            DictObject o;
            o.name = Read(objectsIn);
            o.targetName = Read(objectsIn);
            // An index past the pool makes the whole decode fail rather than keep an object with a
            // wrong owner or type.
            if (owner >= quint32(pool.size()) || type >= quint32(pool.size()) || targetOwner >= quint32(pool.size())) return nullptr;
            o.owner = pool[owner];
            o.type = pool[type];
            o.targetOwner = pool[targetOwner];
            d->addObject(std::move(o));
        }
        // A blob shorter than its count says ends here, through the inner stream's status.
        if (objectsIn.status() != QDataStream::Ok) return nullptr;
    }
    // Per object: owner, name, then its items.
    const auto readLoaded = [&in](auto readItem, auto set) {
        quint32 objectCount = 0;
        in >> objectCount;
        for (quint32 i = 0; i < objectCount && in.status() == QDataStream::Ok; ++i) {
            const QString owner = Read(in);
            const QString name = Read(in);
            quint32 n = 0;
            in >> n;
            std::vector<decltype(readItem())> items;
            for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) items.push_back(readItem());
            set(owner, name, std::move(items));
        }
    };
    // Braced initialisation evaluates its elements left to right, so the Reads happen in the order
    // Encode wrote name then type; members follow the same rule for name, kind, parameters and
    // returns.
    readLoaded([&in] { return DictColumn{Read(in), Read(in)}; },
               [&d](const QString& o, const QString& n, std::vector<DictColumn> items) { d->setColumns(o, n, std::move(items)); });
    readLoaded([&in] { return DictMember{Read(in), Read(in), Read(in), Read(in)}; },
               [&d](const QString& o, const QString& n, std::vector<DictMember> items) { d->setMembers(o, n, std::move(items)); });
    // A failure anywhere in the loaded sections throws away the dictionary, even though partial
    // lists were already set on it.
    if (in.status() != QDataStream::Ok) return nullptr;
    // finish runs once, only after every object, column list and member list has been added.
    d->finish();
    return d;
}

bool StoreCompletionDictionary(db::Connection& localDb, const QString& server, const QString& user,
                               const CompletionDictionary& dictionary, QString* error) {
    const QByteArray data = EncodeCompletionDictionary(dictionary);
    std::vector<db::Parameter> parameters{TextParameter(server), TextParameter(user),
                                          TextParameter(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))};
    db::Parameter blob;
    blob.type = db::Type::LongVarBinary;
    blob.value = data;
    parameters.push_back(blob);
    // One statement replaces the row: a reader sees the old snapshot or the new one, never half.
    if (localDb.execute(kTable) &&
        localDb.execute(QStringLiteral("insert or replace into completion_cache(server, username, read_at, data) values (?, ?, ?, ?)"),
                        parameters))
        return true;
    // The reason is copied only when the caller passed a place for it.
    if (error) *error = localDb.errorText();
    return false;
}

std::shared_ptr<CompletionDictionary> LoadCompletionDictionary(db::Connection& localDb, const QString& server,
                                                               const QString& user) {
    db::RecordsetOptions options;
    options.lockType = db::LockType::ReadOnly;
    options.parameters = {TextParameter(server), TextParameter(user)};
    const std::unique_ptr<db::Recordset> rs =
        localDb.openRecordset(QStringLiteral("select data from completion_cache where server = ? and username = ?"), options);
    if (!rs) {
        // No table yet: nothing was ever stored.
        localDb.clearErrors();
        return nullptr;
    }
    if (rs->recordCount() == 0) return nullptr;
    // Only the first row is read; the primary key allows at most one row per server and user, and
    // its single selected column is the blob.
    return DecodeCompletionDictionary(rs->valueAt(0, 0).toByteArray());
}
