#pragma once
// A list window as the object searches see it: what they set, bound, showed or closed.
#include "dictionary/object_search.h"
#include <deque>

struct FakeObjectList : ObjectListView {
    QString caption, kind;
    TolmaQuery query;
    int binds = 0;
    bool shown = false, closed = false;
    QString listCaption() const override { return caption; }
    void setListCaption(const QString& text) override { caption = text; }
    void setListKind(const QString& k) override { kind = k; }
    TolmaQuery& listQuery() override { return query; }
    void bindRows(RecordsetRef rows) override {
        query.bind(std::move(rows));
        ++binds;
    }
    void showList() override { shown = true; }
    void closeList() override { closed = true; }
};

// Every list a search made, in order.
struct FakeObjectLists {
    std::deque<FakeObjectList> made;
    NewObjectList factory() {
        return [this]() -> ObjectListView& { return made.emplace_back(); };
    }
};
