#pragma once
// SQLBrowserViewModel: the SQL browser. The engine lists its run database's
// tables and views, gives one table's schema and runs the query of the editor;
// the screen opens no database itself. Listings and schema requests carry no
// guard (the later reply wins; schemas are stored under the name each
// request asked for); queries carry a generation, and only the newest one
// applies its result, its error and the end of its running state. Main
// thread only; a call that ends after the screen is gone touches nothing.

#include "data/AppearanceToken.h"
#include "models/SQLResult.h"
#include "models/SQLTableInfo.h"
#include "models/SQLTableSchema.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

// The result grid's cells as texts, shown as they came ("NULL" included); a
// row shorter than the columns has empty cells at its end. Role "display"
// gives the text, "zebra" whether the row is tinted (even rows).
class SQLResultTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The result stays owned by the screen, which resets the grid whenever
    // it replaces it.
    void setResult(const SQLResult *result);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    enum Roles { zebraRole = Qt::UserRole + 1 };

private:
    const SQLResult *m_result = nullptr;
};

class SQLBrowserViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the sql destination")
    Q_PROPERTY(bool isLoadingTables READ isLoadingTables NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    // What the tables pane shows: "error", "loading", "list" or "empty".
    Q_PROPERTY(QString paneState READ paneState NOTIFY stateChanged)
    Q_PROPERTY(QString tablesError READ tablesErrorText NOTIFY stateChanged)
    // {name, objectName, type, rowsText, selected}.
    Q_PROPERTY(QVariantList tables READ tableRows NOTIFY stateChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTableTitle READ selectedTableTitle NOTIFY stateChanged)
    // What the schema card shows: "loading", "error", "columns" or "none".
    Q_PROPERTY(QString schemaState READ schemaState NOTIFY stateChanged)
    Q_PROPERTY(QString schemaError READ schemaErrorText NOTIFY stateChanged)
    // {id, name, type, primaryKey, notNull, defaultText (empty: none)}.
    Q_PROPERTY(QVariantList schemaColumns READ schemaColumns NOTIFY stateChanged)
    Q_PROPERTY(QString queryText READ queryText WRITE setQueryText NOTIFY queryTextChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY queryTextChanged)
    Q_PROPERTY(bool isExecuting READ isExecuting NOTIFY stateChanged)
    // What the results card shows: "error", "executing", "noColumns", "grid" or "none".
    Q_PROPERTY(QString resultState READ resultState NOTIFY stateChanged)
    Q_PROPERTY(QString queryError READ queryErrorText NOTIFY stateChanged)
    Q_PROPERTY(QStringList resultColumns READ resultColumns NOTIFY stateChanged)
    Q_PROPERTY(int resultRowCount READ resultRowCount NOTIFY stateChanged)
    Q_PROPERTY(QString resultCountText READ resultCountText NOTIFY stateChanged)
    Q_PROPERTY(bool resultTruncated READ resultTruncated NOTIFY stateChanged)
    Q_PROPERTY(QAbstractItemModel *resultModel READ resultModel CONSTANT)

public:
    explicit SQLBrowserViewModel(QuenlarkClient *client, QObject *parent = nullptr);
    const std::vector<SQLTableInfo> &tables() const { return m_tables; }
    const std::optional<std::string> &selectedTableName() const { return m_selectedTableName; }
    const SQLTableInfo *selectedTable() const;
    const SQLTableSchema *selectedSchema() const;
    const std::map<std::string, SQLTableSchema> &schemasByTable() const { return m_schemasByTable; }
    const std::map<std::string, std::string> &schemaErrors() const { return m_schemaErrors; }
    const std::optional<SQLResult> &result() const { return m_result; }
    const std::optional<QString> &queryError() const { return m_queryError; }
    const std::optional<QString> &tablesError() const { return m_tablesError; }
    std::int64_t queryGeneration() const { return m_queryGeneration; }
    bool isLoadingTables() const { return m_isLoadingTables; }
    // The screen is still listing its tables.
    bool isLoading() const { return m_isLoadingTables; }
    bool isLoadingSchema() const { return m_isLoadingSchema; }
    bool isExecuting() const { return m_isExecuting; }

    QString countText() const;
    QString paneState() const;
    QString tablesErrorText() const { return m_tablesError.value_or(QString()); }
    QVariantList tableRows() const;
    int selectedIndex() const;
    QString selectedTableTitle() const;
    QString schemaState() const;
    QString schemaErrorText() const;
    QVariantList schemaColumns() const;
    QString queryText() const { return m_queryText; }
    void setQueryText(const QString &text);
    bool canRun() const;
    QString resultState() const;
    QString queryErrorText() const { return m_queryError.value_or(QString()); }
    QStringList resultColumns() const;
    int resultRowCount() const { return m_result ? static_cast<int>(m_result->rows.size()) : 0; }
    QString resultCountText() const;
    bool resultTruncated() const { return m_result && m_result->truncated; }
    QAbstractItemModel *resultModel() { return &m_resultModel; }

    // The screen appears: the first listing, dropped when it goes away.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The header's refresh and the list's refresh action.
    Q_INVOKABLE void refresh();
    // A click or Return on a table row.
    Q_INVOKABLE void selectTableAt(int index);
    // Up, Down, Page Up, Page Down, Home and End move the selected table as
    // in every list (controls/KeyboardList); false for any other key, Return
    // included (the list sends the keyboard to the query itself).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    // "Run Query" and Ctrl+Return while it is enabled.
    Q_INVOKABLE void runQuery();

    QCoro::Task<void> loadTables(AppearanceToken appearance = {});
    void selectTable(const SQLTableInfo &table);
    QCoro::Task<void> loadSchema(std::string tableName);
    QCoro::Task<void> executeQuery();

signals:
    void stateChanged();
    void queryTextChanged();

private:
    QPointer<QuenlarkClient> m_client;
    std::vector<SQLTableInfo> m_tables;
    std::optional<std::string> m_selectedTableName;
    std::map<std::string, SQLTableSchema> m_schemasByTable;
    std::map<std::string, std::string> m_schemaErrors;
    QString m_queryText;
    std::optional<SQLResult> m_result;
    std::optional<QString> m_queryError;
    bool m_isLoadingTables = true;
    bool m_isLoadingSchema = false;
    bool m_isExecuting = false;
    std::optional<QString> m_tablesError;
    std::int64_t m_queryGeneration = 0;
    SQLResultTableModel m_resultModel;
    AppearanceScope m_appearance;
};

} // namespace Quenlark
