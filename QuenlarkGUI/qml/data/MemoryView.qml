pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Data

// The memory screen: the header with its progress and refresh, the mode bar
// (Facts and Recall pills, the namespace menu, the count) and one content
// area: the recall pane, the error state, a fact's detail or the facts
// table. Everything shown comes from the view model. Up and Down walk the
// facts, Return opens one, Escape goes back to the list.
Rectangle {
    id: root
    objectName: "memory.root"
    color: Theme.surface1

    required property MemoryViewModel viewModel

    Component.onCompleted: {
        viewModel.appear()
        factsList.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                Text {
                    text: "Memory"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isBusy
                    Controls.BusyIndicator {
                        objectName: "memory.loading"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Shared.SymbolButton {
                    side: 20
                    size: 12
                    tint: Theme.textSecondary
                    hoverTint: Theme.textPrimary
                    objectName: "memory.refreshButton"
                    symbol: "arrow.clockwise"
                    onClicked: root.viewModel.refresh()
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        // Mode bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                DataPill {
                    objectName: "memory.mode.facts"
                    title: "Facts"
                    current: root.viewModel.mode === "list"
                    onClicked: {
                        root.viewModel.showFacts()
                        factsList.forceActiveFocus()
                    }
                }
                DataPill {
                    objectName: "memory.mode.recall"
                    title: "Recall"
                    current: root.viewModel.mode === "recall"
                    onClicked: {
                        root.viewModel.showRecall()
                        queryField.forceActiveFocus()
                    }
                }
                Controls.AbstractButton {
                    id: namespaceButton
                    objectName: "memory.namespaceFilter"
                    implicitHeight: 28
                    implicitWidth: namespaceRow.implicitWidth + 20
                    focusPolicy: Qt.TabFocus
                    onClicked: namespaceMenu.open()
                    Keys.onReturnPressed: clicked()
                    background: Rectangle {
                        radius: 6
                        color: Theme.inputBackground
                        border.width: 1
                        border.color: namespaceButton.visualFocus ? Theme.accent : Theme.border
                    }
                    contentItem: Item { // qmllint disable deferred-property-id
                        Row {
                            id: namespaceRow
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.viewModel.namespaceLabel
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.pixelSize: 11
                            }
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                name: "chevron.down"
                                color: Theme.textSecondary
                            }
                        }
                    }
                    Controls.Menu {
                        id: namespaceMenu
                        y: namespaceButton.height
                        Controls.MenuItem {
                            objectName: "memory.namespaceFilter.all"
                            text: "All Namespaces"
                            onTriggered: root.viewModel.chooseNamespace("")
                        }
                        Controls.MenuSeparator {}
                        Instantiator {
                            model: root.viewModel.namespaces
                            delegate: Controls.MenuItem {
                                required property string modelData
                                objectName: "memory.namespaceFilter." + modelData
                                text: modelData
                                onTriggered: root.viewModel.chooseNamespace(modelData)
                            }
                            onObjectAdded: (index, object) => namespaceMenu.insertItem(index + 2, object)
                            onObjectRemoved: (index, object) => namespaceMenu.removeItem(object)
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "memory.count"
                    text: root.viewModel.countText
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        // Content area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Facts table.
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 12
                spacing: 0
                visible: root.viewModel.content === "table"

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                    visible: !root.viewModel.showEmptyState
                    color: Theme.surface2
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 0
                        Repeater {
                            model: [["Namespace", 100], ["Key", 120], ["Value", -1], ["Updated", 100]]
                            delegate: Text {
                                required property var modelData
                                Layout.preferredWidth: modelData[1] > 0 ? modelData[1] : 10
                                Layout.fillWidth: modelData[1] < 0
                                horizontalAlignment: modelData[0] === "Updated" ? Text.AlignRight : Text.AlignLeft
                                text: modelData[0]
                                color: Theme.textTertiary
                                font.pixelSize: 10
                                font.bold: true
                            }
                        }
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: Theme.border
                    }
                }

                ListView {
                    id: factsList
                    objectName: "memory.facts"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    focus: true
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds
                    // F5 is the list's refresh action: the facts load again;
                    // the moves are every list's.
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_F5) {
                            root.viewModel.refresh()
                            event.accepted = true
                            return
                        }
                        const row = root.viewModel.factRowForKey(currentIndex, event.key, event.modifiers)
                        if (row === undefined)
                            return
                        currentIndex = row
                        if (currentIndex >= 0)
                            positionViewAtIndex(currentIndex, ListView.Contain)
                        event.accepted = true
                    }
                    model: root.viewModel.facts
                    highlightFollowsCurrentItem: false
                    keyNavigationEnabled: false
                    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
                    Keys.onReturnPressed: if (currentIndex >= 0) root.viewModel.openFact(model[currentIndex].id)
                    Keys.onEnterPressed: if (currentIndex >= 0) root.viewModel.openFact(model[currentIndex].id)
                    onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0

                    delegate: Controls.AbstractButton {
                        id: factRow
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        implicitHeight: 32
                        objectName: modelData.objectName
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        leftPadding: 16
                        rightPadding: 16
                        onClicked: {
                            factsList.currentIndex = index
                            root.viewModel.openFact(modelData.id)
                        }
                        // The keyboard's row shows as a hovered one.
                        background: Shared.SidebarRowBackground {
                            cornerRadius: 6
                            defaultFill: factsList.activeFocus && factsList.currentIndex === factRow.index
                                         ? Theme.rowHover : "transparent"
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 1
                                color: Theme.border
                            }
                        }
                        contentItem: RowLayout {
                            spacing: 0
                            Text {
                                Layout.preferredWidth: 100
                                Layout.maximumWidth: 100
                                rightPadding: 6
                                text: factRow.modelData.namespace
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.accent
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                            }
                            Text {
                                Layout.preferredWidth: 120
                                Layout.maximumWidth: 120
                                rightPadding: 6
                                text: factRow.modelData.key
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textPrimary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                            }
                            Text {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 10
                                text: factRow.modelData.preview
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.textSecondary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                            }
                            Text {
                                Layout.preferredWidth: 100
                                Layout.maximumWidth: 100
                                horizontalAlignment: Text.AlignRight
                                text: factRow.modelData.updated
                                color: Theme.textTertiary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }

            DataStateView {
                objectName: "memory.emptyState"
                anchors.centerIn: parent
                visible: root.viewModel.content === "table" && root.viewModel.showEmptyState
                symbol: "brain"
                message: "No memory facts"
            }

            DataStateView {
                objectName: "memory.errorState"
                anchors.centerIn: parent
                visible: root.viewModel.content === "error"
                spacing: 12
                symbol: "exclamationmark.triangle"
                symbolColor: Theme.warning
                symbolSize: 28
                message: root.viewModel.listError
                messageColor: Theme.textSecondary
                messageSize: 13
                actionTitle: "Retry"
                actionObjectName: "memory.retryButton"
                onActionTriggered: root.viewModel.refresh()
            }

            // Fact detail.
            Flickable {
                id: detail
                objectName: "memory.detail"
                anchors.fill: parent
                visible: root.viewModel.content === "detail"
                clip: true
                contentHeight: detailColumn.implicitHeight + 40
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                Keys.onEscapePressed: {
                    root.viewModel.closeDetail()
                    factsList.forceActiveFocus()
                }
                onVisibleChanged: if (visible) backButton.forceActiveFocus()

                Column {
                    id: detailColumn
                    x: 20
                    y: 20
                    width: detail.width - 40
                    spacing: 16

                    Controls.AbstractButton {
                        id: backButton
                        objectName: "memory.detail.back"
                        implicitWidth: backRow.implicitWidth
                        implicitHeight: 18
                        focusPolicy: Qt.StrongFocus
                        onClicked: {
                            root.viewModel.closeDetail()
                            factsList.forceActiveFocus()
                        }
                        Keys.onReturnPressed: clicked()
                        Keys.onEscapePressed: clicked()
                        background: null
                        contentItem: Row { // qmllint disable deferred-property-id
                            id: backRow
                            spacing: 4
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                name: "chevron.left"
                                color: Theme.accent
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Back to list"
                                color: Theme.accent
                                font.pixelSize: 11
                                font.underline: backButton.visualFocus
                            }
                        }
                    }

                    Column {
                        spacing: 8
                        Repeater {
                            model: {
                                const d = root.viewModel.detail
                                const rows = [["Namespace", d.namespace], ["Key", d.key], ["Updated", d.updated],
                                              ["Created", d.created]]
                                if (d.ttl !== undefined)
                                    rows.push(["TTL", d.ttl])
                                return rows
                            }
                            delegate: Row {
                                id: detailRow
                                required property var modelData
                                Text {
                                    width: 80
                                    text: detailRow.modelData[0]
                                    color: Theme.textTertiary
                                    font.pixelSize: 11
                                }
                                TextEdit {
                                    objectName: "memory.detail." + detailRow.modelData[0].toLowerCase()
                                    readOnly: true
                                    selectByMouse: true
                                    text: detailRow.modelData[1] || ""
                                    textFormat: TextEdit.PlainText
                                    color: Theme.textPrimary
                                    selectionColor: Theme.pillActive
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: 11
                                }
                            }
                        }
                    }

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Theme.border
                    }

                    Text {
                        text: "VALUE"
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        font.bold: true
                    }

                    Rectangle {
                        width: parent.width
                        height: valueText.implicitHeight + 24
                        radius: 8
                        color: Theme.base
                        border.width: 1
                        border.color: Theme.border
                        TextEdit {
                            id: valueText
                            objectName: "memory.detail.value"
                            x: 12
                            y: 12
                            width: parent.width - 24
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            text: root.viewModel.detail.value || "" // qmllint disable type
                            textFormat: TextEdit.PlainText
                            color: Theme.textPrimary
                            selectionColor: Theme.pillActive
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }

            // Recall pane.
            ColumnLayout {
                objectName: "memory.recall"
                anchors.fill: parent
                spacing: 0
                visible: root.viewModel.content === "recall"

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 20
                    spacing: 8
                    Controls.TextField {
                        id: queryField
                        objectName: "memory.recall.query"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32
                        leftPadding: 10
                        rightPadding: 10
                        placeholderText: "Semantic recall query..."
                        placeholderTextColor: Theme.textTertiary
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        text: root.viewModel.recallQuery
                        onTextEdited: root.viewModel.recallQuery = text
                        Keys.onReturnPressed: root.viewModel.startRecall()
                        Keys.onEnterPressed: root.viewModel.startRecall()
                        Keys.onDownPressed: hitsList.forceActiveFocus()
                        background: Rectangle {
                            radius: 6
                            color: Theme.inputBackground
                            border.width: 1
                            border.color: queryField.activeFocus ? Theme.accent : Theme.border
                        }
                    }
                    Text {
                        text: "Top-K"
                        color: Theme.textTertiary
                        font.pixelSize: 11
                    }
                    Controls.TextField {
                        id: topKField
                        objectName: "memory.recall.topK"
                        Accessible.name: "Top-K"
                        Layout.preferredWidth: 46
                        Layout.preferredHeight: 32
                        leftPadding: 8
                        rightPadding: 8
                        horizontalAlignment: Text.AlignRight
                        color: Theme.textPrimary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 12
                        validator: RegularExpressionValidator { regularExpression: /-?[0-9]{0,9}/ }
                        text: root.viewModel.recallTopK
                        onEditingFinished: {
                            const value = parseInt(text, 10)
                            root.viewModel.recallTopK = isNaN(value) ? 1 : value
                            text = root.viewModel.recallTopK
                        }
                        background: Rectangle {
                            radius: 6
                            color: Theme.inputBackground
                            border.width: 1
                            border.color: topKField.activeFocus ? Theme.accent : Theme.border
                        }
                    }
                    Controls.Slider {
                        objectName: "memory.recall.topK.slider"
                        Accessible.name: "Top-K"
                        Layout.preferredWidth: 120
                        from: 1
                        to: root.viewModel.topKSliderMaximum
                        stepSize: 1
                        value: root.viewModel.recallTopK
                        palette.dark: Theme.accent
                        onMoved: root.viewModel.setTopKFromSlider(value)
                    }
                    Controls.AbstractButton {
                        id: searchButton
                        objectName: "memory.recall.search"
                        Layout.preferredHeight: 32
                        implicitWidth: searchText.implicitWidth + 28
                        enabled: root.viewModel.canSearch
                        focusPolicy: Qt.TabFocus
                        onClicked: root.viewModel.startRecall()
                        Keys.onReturnPressed: clicked()
                        background: Rectangle {
                            radius: 6
                            color: Theme.accent
                            opacity: root.viewModel.canSearch ? 1 : 0.5
                            border.width: searchButton.visualFocus ? 1 : 0
                            border.color: Theme.textPrimary
                        }
                        contentItem: Text { // qmllint disable deferred-property-id
                            id: searchText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: "Search"
                            color: Theme.textPrimary
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                    }
                }

                Text {
                    objectName: "memory.recall.scope"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 8
                    text: root.viewModel.scopeText
                    textFormat: Text.PlainText
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ListView {
                        id: hitsList
                        objectName: "memory.recall.results"
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        clip: true
                        activeFocusOnTab: true
                        keyNavigationEnabled: false
                        boundsBehavior: Flickable.StopAtBounds
                        // F5 is the results' refresh action: the recall runs
                        // again; Up on the first hit goes back to the query, the
                        // other moves are every list's.
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_F5) {
                                root.viewModel.startRecall()
                                event.accepted = true
                                return
                            }
                            const row = root.viewModel.recallHitRowForKey(currentIndex, event.key, event.modifiers)
                            if (row === undefined)
                                return
                            event.accepted = true
                            if (event.key === Qt.Key_Up && currentIndex <= 0) {
                                queryField.forceActiveFocus()
                                return
                            }
                            currentIndex = row
                            if (currentIndex >= 0)
                                positionViewAtIndex(currentIndex, ListView.Contain)
                        }
                        visible: root.viewModel.recallState === "hits"
                        model: root.viewModel.recallHits
                        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                        delegate: Item {
                            id: hitRow
                            required property var modelData
                            required property int index
                            objectName: "memory.recall.hit." + index
                            width: ListView.view.width
                            implicitHeight: hitColumn.implicitHeight + 21
                            // The keyboard's hit shows as a hovered one.
                            Shared.SidebarRowBackground {
                                anchors.fill: parent
                                cornerRadius: 6
                                defaultFill: hitsList.activeFocus && hitsList.currentIndex === hitRow.index
                                             ? Theme.rowHover : "transparent"
                            }
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 1
                                color: Theme.border
                            }
                            Text {
                                x: 16
                                y: 10
                                width: 40
                                horizontalAlignment: Text.AlignHCenter
                                text: hitRow.modelData.score
                                color: hitRow.modelData.scoreColor
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                                font.bold: true
                            }
                            Column {
                                id: hitColumn
                                x: 16 + 40 + 12
                                y: 10
                                width: hitRow.width - x - 16
                                spacing: 4
                                TextEdit {
                                    width: parent.width
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    text: hitRow.modelData.content
                                    textFormat: TextEdit.PlainText
                                    color: Theme.textPrimary
                                    selectionColor: Theme.pillActive
                                    font.pixelSize: 12
                                }
                                Text {
                                    width: parent.width
                                    visible: hitRow.modelData.metadata !== ""
                                    text: hitRow.modelData.metadata
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.textTertiary
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: 10
                                }
                            }
                        }
                    }

                    DataStateView {
                        objectName: "memory.recall.errorState"
                        anchors.centerIn: parent
                        visible: root.viewModel.recallState === "error"
                        symbol: "exclamationmark.triangle"
                        symbolColor: Theme.warning
                        message: root.viewModel.recallError
                        messageColor: Theme.textSecondary
                    }

                    DataStateView {
                        objectName: "memory.recall.emptyState"
                        anchors.centerIn: parent
                        visible: root.viewModel.recallState === "empty"
                        symbol: "magnifyingglass"
                        message: root.viewModel.recallEmptyMessage
                    }
                }
            }
        }
    }
}
