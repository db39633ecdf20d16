#pragma once
// What completion knows of one server's dictionary, held in memory: objects by owner and name,
// the columns of tables and views and the members of packages. Built whole by a reader (from
// the database or from local.db3), then read-only and shared between threads; a newer snapshot
// replaces it instead of being changed in place.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct DictObject {
    QString owner;   // empty where the engine has no owners (SQLite)
    QString name;
    QString type;    // "TABLE", "VIEW", "SYNONYM", "PACKAGE", "PROCEDURE", "FUNCTION", "SEQUENCE", "TYPE"
    QString targetOwner;  // a synonym's object; empty otherwise
    QString targetName;
};

struct DictColumn {
    QString name;
    QString type;  // as declared: "VARCHAR2(40)", "numeric(12,2)"
};

struct DictMember {
    QString name;
    QString kind;        // "PROCEDURE" or "FUNCTION"
    QString parameters;  // "(p_id NUMBER, p_name VARCHAR2)"; "()" without any
    QString returns;     // a function's return type; empty for a procedure
};

class CompletionDictionary {
public:
    // Where unqualified names are looked up first: the connected user or the current schema.
    QString currentOwner;
    // Names typed without quotes are found in any case (Oracle and PostgreSQL fold them, SQLite
    // and MariaDB compare without case).
    bool caseInsensitive = true;

    // Building (one thread, before finish()).
    void addObject(DictObject object);
    // Replaces what was known of the object's columns or members.
    void setColumns(const QString& owner, const QString& name, std::vector<DictColumn> columns);
    void setMembers(const QString& owner, const QString& package, std::vector<DictMember> members);
    // Sorts for the look-ups; call once after the last add.
    void finish();

    // Reading (any thread, after finish()).
    // Objects whose name starts with prefix (compared without case), of one owner ("" any),
    // the current owner's first, then the others', each group by name; at most limit.
    std::vector<const DictObject*> objectsStartingWith(const QString& owner, const QString& prefix,
                                                       std::size_t limit) const;
    // The same, of the objects accept takes (a kind of object, say).
    std::vector<const DictObject*> objectsStartingWith(const QString& owner, const QString& prefix, std::size_t limit,
                                                       const std::function<bool(const DictObject&)>& accept) const;
    // The object a name means: owner given, that owner's; else the current owner's, then a public
    // synonym's target. Null when unknown.
    const DictObject* find(const QString& owner, const QString& name) const;
    // Null while not loaded (which is not the same as known to have none).
    const std::vector<DictColumn>* columnsOf(const QString& owner, const QString& name) const;
    const std::vector<DictMember>* membersOf(const QString& owner, const QString& package) const;
    // Every owner that has an object, sorted.
    QStringList owners() const;
    // Whether an owner has an object (compared without case).
    bool hasOwner(const QString& owner) const;
    std::size_t objectCount() const { return objects_.size(); }
    const std::vector<DictObject>& objects() const { return objects_; }
    // Every (owner, name) whose columns are loaded; the members likewise. For a reader copying a snapshot.
    std::vector<std::pair<QString, QString>> loadedColumns() const;
    std::vector<std::pair<QString, QString>> loadedMembers() const;

private:
    QString key(const QString& owner, const QString& name) const;
    std::vector<DictObject> objects_;
    std::vector<QString> sortKeys_;        // upper-cased names, parallel to objects_ after finish()
    QStringList owners_;                   // sorted, made by finish()
    std::vector<QString> ownerKeys_;       // upper-cased, sorted, for hasOwner()
    // Each owner's objects (the empty owner's too) as positions in objects_, in name order, so
    // that a look-up reads the current owner's and then stops at the limit.
    std::vector<QString> indexKeys_;       // upper-cased owners, sorted; "" first when present
    std::vector<std::vector<std::uint32_t>> byOwner_;  // parallel to indexKeys_
    std::vector<int> ownerOf_;             // an object's position in indexKeys_, parallel to objects_
    int ownerIndex(const QString& owner) const;  // -1 when no object has that owner
    template <typename T>
    struct Loaded {
        QString owner, name;  // as given
        std::vector<T> items;
    };
    std::unordered_map<QString, Loaded<DictColumn>> columns_;  // by key()
    std::unordered_map<QString, Loaded<DictMember>> members_;
};
