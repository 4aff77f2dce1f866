// RowList::setRows: the signals a view sees for each kind of change, checked
// by QAbstractItemModelTester, and the rows it ends with.

#include "foundation/RowListModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quenlark;

namespace {

// Equality covers key and value while id covers the key alone, so a row with the same id and
// another value counts as an update, not as a removal and an insert.
struct Row {
    std::string key;
    int value = 0;
    const std::string &id() const { return key; }
    friend bool operator==(const Row &, const Row &) = default;
};

// A row whose id is made on each call.
struct MadeIdRow {
    int number = 0;
    int value = 0;
    // The string is a temporary, so code that compares ids must hold the string itself and not a
    // reference into the row.
    std::string id() const { return "n" + std::to_string(number); }
    friend bool operator==(const MadeIdRow &, const MadeIdRow &) = default;
};

// Makes one row per letter, so rows("abb") has two rows with the id b.
std::vector<Row> rows(const std::string &keys) {
    std::vector<Row> list;
    for (char key : keys)
        list.push_back({std::string(1, key), 0});
    return list;
}

// numbered(990, 10) gives r10 to r999, which is numbered(1000) without its first ten rows.
std::vector<Row> numbered(int count, int first = 0) {
    std::vector<Row> list;
    for (int i = first; i < first + count; ++i)
        list.push_back({"r" + std::to_string(i), i});
    return list;
}

// Every structural signal as text: "-first:last", "+first:last", "~first:last", "reset".
struct Signals {
    std::vector<std::string> seen;
    // The lambdas capture this, so the object must stay at its address and outlive the last
    // signal. The tests declare it after the model and emit nothing once it is gone.
    explicit Signals(QAbstractItemModel &model) {
        // Qt gives both ends inclusively, so "+1:1" is a single row.
        const auto range = [](int first, int last) { return std::to_string(first) + ":" + std::to_string(last); };
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, &model,
            [this, range](const QModelIndex &, int first, int last) { seen.push_back("-" + range(first, last)); });
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, &model,
            [this, range](const QModelIndex &, int first, int last) { seen.push_back("+" + range(first, last)); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, range](const QModelIndex &from, const QModelIndex &to) {
                             seen.push_back("~" + range(from.row(), to.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { seen.push_back("reset"); });
    }
};

} // namespace

TEST(RowList, ChangesReachViewsAsTheSmallestSignals) {
    struct Case {
        const char *name;
        std::vector<Row> before, after;
        std::vector<std::string> expected;
    };
    auto changed = rows("abcd");
    changed[2].value = 7;
    // Leaves a and the changed c. From abcd, d goes first (-3:3), then b (-1:1), since removing
    // from the back keeps the lower row numbers valid. By then c is row 1, hence ~1:1.
    std::vector<Row> updated = {changed[0], changed[2]};
    // Inserts run from the front and use final positions. For ac to xyabcz, x and y take rows 0
    // and 1, which puts a at 2, b at 3 and z at 5.
    const std::vector<Case> cases = {
        {"insert in the middle", rows("abc"), rows("axbc"), {"+1:1"}},
        {"scattered removals and an update", rows("abcd"), updated, {"-3:3", "-1:1", "~1:1"}},
        {"runs of inserts", rows("ac"), rows("xyabcz"), {"+0:1", "+3:3", "+5:5"}},
        {"a reordering resets", rows("abc"), rows("cab"), {"reset"}},
        {"duplicate ids reset", rows("ab"), rows("abb"), {"reset"}},
        {"a block off the top of a long list stays incremental", numbered(1000), numbered(990, 10), {"-0:9"}},
        {"every other row of a long list resets",
         numbered(1000),
         [] {
             std::vector<Row> half;
             // Dropping the odd rows makes 500 separate runs of one row, where a single reset is
             // cheaper for a view. The block of ten above is one run and stays incremental.
             for (const Row &row : numbered(1000))
                 if (row.value % 2 == 0)
                     half.push_back(row);
             return half;
         }(),
         {"reset"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowList<Row> model({{Qt::UserRole, "value"}}, [](const Row &row, int role) {
            return role == Qt::UserRole ? QVariant(row.value) : QVariant();
        });
        // Attached before the first setRows, so the filling is checked too. In Fatal mode a broken
        // model contract aborts the program.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(c.before);
        // Connected after the first fill, so the list holds the signals of the second setRows
        // alone.
        Signals seen(model);
        model.setRows(c.after);
        EXPECT_EQ(seen.seen, c.expected);
        EXPECT_EQ(model.rows(), c.after);
    }
}

TEST(RowList, IdsMadeOnDemandCompareByValue) {
    RowList<MadeIdRow> model({{Qt::UserRole, "value"}}, [](const MadeIdRow &row, int role) {
        return role == Qt::UserRole ? QVariant(row.value) : QVariant();
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({{1, 0}, {2, 0}, {3, 0}});
    Signals seen(model);
    // 2 leaves row 1, then 4 is added at row 2, and the new value of 3 is reported last, at its
    // final row 1.
    const std::vector<MadeIdRow> after = {{1, 0}, {3, 5}, {4, 0}};
    model.setRows(after);
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"-1:1", "+2:2", "~1:1"}));
    EXPECT_EQ(model.rows(), after);
}

TEST(RowList, RewritingInPlaceKeepsRowsWhereAResetWouldBe) {
    struct Case {
        const char *name;
        std::vector<Row> before, after;
        std::vector<std::string> expected;
    };
    // everyOther(1000) has 500 rows: r0, r2 and so on up to r998.
    auto everyOther = [](int count) {
        std::vector<Row> half;
        for (const Row &row : numbered(count))
            if (row.value % 2 == 0)
                half.push_back(row);
        return half;
    };
    // The list is taken by value, so the rows passed in stay as they were.
    auto valued = [](std::vector<Row> list, int value) {
        for (Row &row : list)
            row.value = value;
        return list;
    };
    // In the shrinking case row 0 is r0 before and after, so rewriting starts at row 1, where r1
    // becomes r2. It ends at row 499, and the surplus rows 500 to 999 are then removed. Growing is
    // the mirror image. In bacd, c and d keep their places and are not reported.
    const std::vector<Case> cases = {
        {"a reordering rewrites the rows that differ", rows("abcd"), rows("bacd"), {"~0:1"}},
        {"fewer rows: rewritten, then the tail removed", numbered(1000), everyOther(1000), {"~1:499", "-500:999"}},
        {"more rows: rewritten, then the tail inserted", everyOther(1000), numbered(1000), {"~1:499", "+500:999"}},
        {"the same ids in the same order change in place", numbered(5), valued(numbered(5), 9), {"~0:4"}},
        {"still run by run where it can be", rows("abc"), rows("axbc"), {"+1:1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowList<Row> model({{Qt::UserRole, "value"}}, [](const Row &row, int role) {
            return role == Qt::UserRole ? QVariant(row.value) : QVariant();
        });
        // A model reset makes a view drop its selection and current item. With this switch the
        // cases that reset above are told as changed rows plus one change at the tail.
        model.setRewritesInPlace(true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(c.before);
        Signals seen(model);
        model.setRows(c.after);
        EXPECT_EQ(seen.seen, c.expected);
        EXPECT_EQ(model.rows(), c.after);
    }
}
