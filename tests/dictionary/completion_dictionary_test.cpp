// The completion dictionary's look-ups: objects by prefix (the current owner's first, one owner's,
// of a kind, at most a limit), names found through the current owner or a public synonym, owners.
#include "dictionary/completion_dictionary.h"

#include "tests/test_support.h"

namespace {

CompletionDictionary Schema(const QString& currentOwner) {
    CompletionDictionary d;
    d.currentOwner = currentOwner;
    const char* const rows[][3] = {
        {"SALES", "EMP_X", "TABLE"},     {"HR", "EMP_V", "VIEW"},     {"SALES", "EMPLOYEES", "TABLE"},
        {"PUBLIC", "EMPS", "SYNONYM"},   {"HR", "EMP", "TABLE"},      {"HR", "DEPT", "TABLE"},
        {"SALES", "EMP", "TABLE"},
    };
    for (const auto& r : rows)
        d.addObject({QString::fromLatin1(r[0]), QString::fromLatin1(r[1]), QString::fromLatin1(r[2]), {}, {}});
    d.finish();
    return d;
}

// An object with no owner is written ".name", as the last test expects.
QStringList Named(const std::vector<const DictObject*>& objects) {
    QStringList out;
    for (const DictObject* o : objects) out << o->owner + u'.' + o->name;
    return out;
}

// The current owner's matches come first, and then the other owners' matches sorted by name. In
// that sort EMP < EMPLOYEES < EMPS < EMP_X, so "_" sorts after letters. With a limit of 3 this
// keeps HR.EMP, HR.EMP_V and SALES.EMP, and a limit of 0 keeps nothing. The owner is matched
// without case, so "sales" finds SALES.
TEST(CompletionDictionary, ObjectsByPrefixComeTheCurrentOwnersFirst) {
    const CompletionDictionary d = Schema(QStringLiteral("hr"));
    const auto views = [](const DictObject& o) { return o.type == u"VIEW"; };
    struct Case {
        const char* owner;
        const char* prefix;
        std::size_t limit;
        bool viewsOnly;
        const char* expected;
    };
    const Case cases[] = {
        {"", "emp", 10, false, "HR.EMP HR.EMP_V SALES.EMP SALES.EMPLOYEES PUBLIC.EMPS SALES.EMP_X"},
        {"", "emp", 3, false, "HR.EMP HR.EMP_V SALES.EMP"},
        {"sales", "EMP", 10, false, "SALES.EMP SALES.EMPLOYEES SALES.EMP_X"},
        {"hr", "", 1, false, "HR.DEPT"},
        {"", "emp", 10, true, "HR.EMP_V"},
        {"nobody", "", 10, false, ""},
        {"", "zz", 10, false, ""},
        {"", "emp", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "/" + c.prefix);
        const std::vector<const DictObject*> found =
            c.viewsOnly ? d.objectsStartingWith(QString::fromLatin1(c.owner), QString::fromLatin1(c.prefix), c.limit, views)
                        : d.objectsStartingWith(QString::fromLatin1(c.owner), QString::fromLatin1(c.prefix), c.limit);
        EXPECT_EQ(Named(found).join(u' '), QString::fromLatin1(c.expected));
    }
}

// With no owner, the current owner's object wins. Failing that, a PUBLIC synonym is returned. An
// owner given explicitly gets no such fallback, so hr.orders is null.
TEST(CompletionDictionary, NamesAndOwnersAreFoundWithoutCase) {
    CompletionDictionary d;
    d.currentOwner = QStringLiteral("HR");
    d.addObject({QStringLiteral("SALES"), QStringLiteral("ORDERS"), QStringLiteral("TABLE"), {}, {}});
    d.addObject({QStringLiteral("PUBLIC"), QStringLiteral("ORDERS"), QStringLiteral("SYNONYM"), QStringLiteral("SALES"), QStringLiteral("ORDERS")});
    d.addObject({QStringLiteral("HR"), QStringLiteral("EMP"), QStringLiteral("TABLE"), {}, {}});
    d.finish();
    ASSERT_NE(d.find({}, QStringLiteral("emp")), nullptr);
    EXPECT_EQ(d.find({}, QStringLiteral("emp"))->owner, QStringLiteral("HR"));
    // Not the current owner's: a public synonym's.
    ASSERT_NE(d.find({}, QStringLiteral("orders")), nullptr);
    EXPECT_EQ(d.find({}, QStringLiteral("orders"))->owner, QStringLiteral("PUBLIC"));
    EXPECT_EQ(d.find(QStringLiteral("sales"), QStringLiteral("Orders"))->type, QStringLiteral("TABLE"));
    EXPECT_EQ(d.find(QStringLiteral("hr"), QStringLiteral("orders")), nullptr);
    // owners() is sorted and returns each name as stored. hasOwner ignores case, wants a whole
    // name rather than a prefix, and is false for an empty name.
    EXPECT_EQ(d.owners(), (QStringList{QStringLiteral("HR"), QStringLiteral("PUBLIC"), QStringLiteral("SALES")}));
    EXPECT_TRUE(d.hasOwner(QStringLiteral("sales")));
    EXPECT_FALSE(d.hasOwner(QStringLiteral("sale")));
    EXPECT_FALSE(d.hasOwner(QString()));
}

// Objects without owners leave owners() empty. The prefix ignores case, so GEN_EMPRESA01 sorts
// before gen_pais_01 by letters, and find returns each name as stored.
TEST(CompletionDictionary, AnEngineWithoutOwnersListsEveryObject) {
    CompletionDictionary d;
    for (const char* name : {"gen_pais_01", "GEN_EMPRESA01", "ven_cliente01"})
        d.addObject({QString(), QString::fromLatin1(name), QStringLiteral("TABLE"), {}, {}});
    d.finish();
    EXPECT_EQ(Named(d.objectsStartingWith({}, QStringLiteral("GEN"), 10)).join(u' '),
              QStringLiteral(".GEN_EMPRESA01 .gen_pais_01"));
    EXPECT_TRUE(d.owners().isEmpty());
    EXPECT_EQ(d.find({}, QStringLiteral("ven_cliente01"))->name, QStringLiteral("ven_cliente01"));
}

}  // namespace
