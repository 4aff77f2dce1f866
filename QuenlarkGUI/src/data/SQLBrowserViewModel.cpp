#include "data/SQLBrowserViewModel.h"

#include "controls/KeyboardList.h"
#include "data/DataNumberText.h"
#include "foundation/GatewayJson.h"
#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

// --- Result grid -------------------------------------------------------------------

void SQLResultTableModel::setResult(const SQLResult *result) {
    beginResetModel();
    m_result = result;
    endResetModel();
}

int SQLResultTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_result ? 0 : static_cast<int>(m_result->rows.size());
}

int SQLResultTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_result ? 0 : static_cast<int>(m_result->columns.size());
}

QVariant SQLResultTableModel::data(const QModelIndex &index, int role) const {
    if (!m_result || !index.isValid() || index.row() >= rowCount())
        return {};
    if (role == zebraRole)
        return index.row() % 2 == 0;
    if (role != Qt::DisplayRole)
        return {};
    const auto &row = m_result->rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    return column < row.size() ? qs(row[column]) : QString();
}

QHash<int, QByteArray> SQLResultTableModel::roleNames() const {
    return {{Qt::DisplayRole, "display"}, {zebraRole, "zebra"}};
}

// --- Screen ------------------------------------------------------------------------

SQLBrowserViewModel::SQLBrowserViewModel(QuenlarkClient *client, QObject *parent) : QObject(parent), m_client(client) {}

const SQLTableInfo *SQLBrowserViewModel::selectedTable() const {
    if (!m_selectedTableName)
        return nullptr;
    const auto found = std::find_if(m_tables.begin(), m_tables.end(),
                                    [&](const SQLTableInfo &table) { return table.name == *m_selectedTableName; });
    return found == m_tables.end() ? nullptr : &*found;
}

const SQLTableSchema *SQLBrowserViewModel::selectedSchema() const {
    if (!m_selectedTableName)
        return nullptr;
    const auto found = m_schemasByTable.find(*m_selectedTableName);
    return found == m_schemasByTable.end() ? nullptr : &found->second;
}

QString SQLBrowserViewModel::countText() const {
    return qs(DataText::countText(static_cast<std::int64_t>(m_tables.size()), " tables"));
}

QString SQLBrowserViewModel::paneState() const {
    if (m_tablesError && m_tables.empty())
        return QStringLiteral("error");
    if (m_isLoadingTables && m_tables.empty())
        return QStringLiteral("loading");
    return m_tables.empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QVariantList SQLBrowserViewModel::tableRows() const {
    QVariantList rows;
    for (const SQLTableInfo &table : m_tables)
        rows.push_back(QVariantMap{{QStringLiteral("name"), qs(table.name)},
                                   {QStringLiteral("objectName"), QStringLiteral("sql.table.") + qs(table.name)},
                                   {QStringLiteral("type"), qs(table.type)},
                                   {QStringLiteral("rowsText"), qs(DataText::countText(table.rowCount, " rows"))},
                                   {QStringLiteral("selected"), m_selectedTableName == table.name}});
    return rows;
}

int SQLBrowserViewModel::selectedIndex() const {
    const SQLTableInfo *table = selectedTable();
    return table ? static_cast<int>(table - m_tables.data()) : -1;
}

QString SQLBrowserViewModel::selectedTableTitle() const {
    const SQLTableInfo *table = selectedTable();
    return table ? qs(table->name) : QString();
}

QString SQLBrowserViewModel::schemaState() const {
    if (m_isLoadingSchema)
        return QStringLiteral("loading");
    if (m_selectedTableName && m_schemaErrors.contains(*m_selectedTableName))
        return QStringLiteral("error");
    return selectedSchema() ? QStringLiteral("columns") : QStringLiteral("none");
}

QString SQLBrowserViewModel::schemaErrorText() const {
    if (!m_selectedTableName)
        return {};
    const auto found = m_schemaErrors.find(*m_selectedTableName);
    return found == m_schemaErrors.end() ? QString() : qs(found->second);
}

QVariantList SQLBrowserViewModel::schemaColumns() const {
    QVariantList rows;
    const SQLTableSchema *schema = selectedSchema();
    if (!schema)
        return rows;
    for (const SQLTableColumn &column : schema->columns)
        rows.push_back(
            QVariantMap{{QStringLiteral("id"), qs(column.id())},
                        {QStringLiteral("name"), qs(column.name)},
                        {QStringLiteral("type"), column.type.empty() ? QStringLiteral("?") : qs(column.type)},
                        {QStringLiteral("primaryKey"), column.primaryKey},
                        {QStringLiteral("notNull"), column.notNull},
                        {QStringLiteral("defaultText"), column.defaultValue && !column.defaultValue->empty()
                                                            ? QStringLiteral("default ") + qs(*column.defaultValue)
                                                            : QString()}});
    return rows;
}

void SQLBrowserViewModel::setQueryText(const QString &text) {
    if (text == m_queryText)
        return;
    m_queryText = text;
    emit queryTextChanged();
}

bool SQLBrowserViewModel::canRun() const { return !m_isExecuting && !trimmed(m_queryText.toStdString()).empty(); }

QString SQLBrowserViewModel::resultState() const {
    if (m_queryError)
        return QStringLiteral("error");
    if (m_isExecuting)
        return QStringLiteral("executing");
    if (m_result)
        return m_result->columns.empty() ? QStringLiteral("noColumns") : QStringLiteral("grid");
    return QStringLiteral("none");
}

QStringList SQLBrowserViewModel::resultColumns() const {
    QStringList names;
    if (m_result)
        for (const std::string &name : m_result->columns)
            names.push_back(qs(name));
    return names;
}

QString SQLBrowserViewModel::resultCountText() const {
    if (!m_result)
        return {};
    QString text = qs(DataText::countText(static_cast<std::int64_t>(m_result->rows.size()), " rows"));
    if (m_result->truncatedBySize)
        text += QStringLiteral(" (truncated: the result passed the size limit)");
    else if (m_result->truncated)
        text += QStringLiteral(" (truncated by the engine's row limit)");
    return text;
}

// --- Actions -----------------------------------------------------------------------

void SQLBrowserViewModel::appear() { loadTables(m_appearance.begin()); }

void SQLBrowserViewModel::disappear() { m_appearance.end(); }

void SQLBrowserViewModel::refresh() { loadTables(); }

void SQLBrowserViewModel::selectTableAt(int index) {
    if (index >= 0 && index < static_cast<int>(m_tables.size()))
        selectTable(m_tables[static_cast<std::size_t>(index)]);
}

bool SQLBrowserViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedIndex(), int(m_tables.size()), *move))
        selectTableAt(*row);
    return true;
}

void SQLBrowserViewModel::runQuery() {
    if (canRun())
        executeQuery();
}

void SQLBrowserViewModel::selectTable(const SQLTableInfo &table) {
    const std::string name = table.name; // the entry may go with a later listing
    m_selectedTableName = name;
    if (trimmed(m_queryText.toStdString()).empty())
        setQueryText(qs(DataText::sqlPresetQuery(name)));
    emit stateChanged();
    if (!m_schemasByTable.contains(name))
        loadSchema(name);
}

// --- Loads -------------------------------------------------------------------------

QCoro::Task<void> SQLBrowserViewModel::loadTables(AppearanceToken appearance) {
    m_isLoadingTables = true;
    m_tablesError.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->listSQLTables();
    if (!self || appearance.cancelled())
        co_return;
    m_isLoadingTables = false;
    if (!result) {
        m_tablesError = describe(result.error());
        m_tables.clear();
        emit stateChanged();
        co_return;
    }
    m_tables = std::move(*result);
    if (m_tables.empty()) {
        m_selectedTableName.reset();
        emit stateChanged();
    } else if (selectedTable()) {
        emit stateChanged();
        co_await loadSchema(*m_selectedTableName);
    } else {
        selectTable(m_tables.front());
    }
}

QCoro::Task<void> SQLBrowserViewModel::loadSchema(std::string tableName) {
    if (tableName.empty())
        co_return;
    m_isLoadingSchema = true;
    m_schemaErrors.erase(tableName);
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto schema = co_await client->getSQLTableSchema(tableName);
    if (!self)
        co_return;
    if (schema)
        m_schemasByTable.insert_or_assign(tableName, std::move(*schema));
    else
        m_schemaErrors.insert_or_assign(tableName, schema.error().description());
    m_isLoadingSchema = false;
    emit stateChanged();
}

QCoro::Task<void> SQLBrowserViewModel::executeQuery() {
    const std::string query = trimmed(m_queryText.toStdString());
    if (query.empty())
        co_return;
    const std::int64_t generation = ++m_queryGeneration;
    m_isExecuting = true;
    m_queryError.reset();
    emit stateChanged();
    emit queryTextChanged(); // canRun follows the running state
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->executeSQL(query);
    if (!self || generation != m_queryGeneration)
        co_return;
    if (result) {
        m_result = std::move(*result);
    } else {
        m_result.reset();
        m_queryError = describe(result.error());
    }
    m_resultModel.setResult(m_result ? &*m_result : nullptr);
    m_isExecuting = false;
    emit stateChanged();
    emit queryTextChanged();
}

} // namespace Quenlark
