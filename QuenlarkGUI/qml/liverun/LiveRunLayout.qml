import QtQuick
import Quenlark.Theme

// The two panes of the live run screen, by the width it is given. Wide: the
// tree and the inspector side by side with a draggable divider (the
// inspector's share is stored). Narrow: the tree fills the area and, while a
// node is selected and the card is up, the inspector floats above it as a
// card over a dimmer; a tap on the dimmer hides the card. The host supplies
// the two panes as items; the layout places them and never recreates them.
Item {
    id: layout
    objectName: "liveRun.layout.container"
    required property var model
    property Item treePane
    property Item inspectorPane
    readonly property bool isWide: model.evaluatedMode === "wide"
    readonly property bool reduceMotion: model.reduceMotion

    clip: true
    // The layout appears once it has a width (a first evaluation at width 0
    // would report a narrow mode it never shows); mode changes animate from
    // then on, not into it.
    property bool appeared: false
    function appearOnceSized() {
        if (appeared || width <= 0)
            return;
        model.appear();
        appeared = true;
    }
    onWidthChanged: {
        model.width = width;
        appearOnceSized();
    }
    Component.onCompleted: {
        model.width = width;
        appearOnceSized();
    }

    Binding {
        target: layout.treePane
        property: "parent"
        value: layout.isWide ? wideTreeSlot : narrowTreeSlot
        when: layout.treePane !== null
    }
    Binding {
        target: layout.inspectorPane
        property: "parent"
        value: layout.isWide ? wideInspectorSlot : cardContent
        when: layout.inspectorPane !== null
    }
    component PaneSlot: Item {
        // The pane placed here fills the slot.
        onChildrenChanged: fit()
        onWidthChanged: fit()
        onHeightChanged: fit()
        function fit() {
            for (let i = 0; i < children.length; ++i) {
                children[i].x = 0;
                children[i].y = 0;
                children[i].width = width;
                children[i].height = height;
            }
        }
    }

    // A change of mode fades the arrangements over 0.15 s (at once under
    // reduce motion).
    Item {
        id: wideRow
        objectName: "liveRun.layout.wide"
        visible: opacity > 0
        opacity: layout.isWide ? 1 : 0
        Behavior on opacity {
            enabled: layout.appeared && !layout.reduceMotion
            NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
        }
        width: layout.model.rowWidth
        height: layout.height
        Accessible.role: Accessible.Grouping

        PaneSlot {
            id: wideTreeSlot
            width: layout.model.treeWidth
            height: parent.height
        }
        Rectangle {
            objectName: "liveRun.layout.divider"
            x: layout.model.treeWidth
            width: layout.model.dividerWidth
            height: parent.height
            color: Theme.border
            Accessible.role: Accessible.Separator
            MouseArea {
                id: dividerDrag
                anchors.fill: parent
                cursorShape: Qt.SplitHCursor
                property real startX: 0
                onPressed: mouse => startX = mapToItem(layout, mouse.x, 0).x
                onPositionChanged: mouse => {
                    if (pressed)
                        layout.model.dragDivider(mapToItem(layout, mouse.x, 0).x - startX);
                }
                onReleased: layout.model.endDrag()
                onCanceled: layout.model.endDrag()
            }
        }
        PaneSlot {
            id: wideInspectorSlot
            x: layout.model.treeWidth + layout.model.dividerWidth
            width: layout.model.inspectorWidth
            height: parent.height
        }
    }

    Item {
        id: narrowStack
        objectName: "liveRun.layout.narrow"
        visible: opacity > 0
        opacity: layout.isWide ? 0 : 1
        Behavior on opacity {
            enabled: layout.appeared && !layout.reduceMotion
            NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
        }
        anchors.fill: parent
        Accessible.role: Accessible.Grouping

        PaneSlot {
            id: narrowTreeSlot
            anchors.fill: parent
        }

        Rectangle {
            objectName: "liveRun.layout.inspectorSheet.dimmer"
            anchors.fill: parent
            color: "black"
            visible: opacity > 0
            opacity: layout.model.showsInspectorSheet ? 0.4 : 0
            Behavior on opacity {
                enabled: !layout.reduceMotion
                NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
            }
            TapHandler { onTapped: layout.model.dismissInspectorSheet() }
        }

        Item {
            id: card
            objectName: "liveRun.layout.inspectorSheet"
            anchors.centerIn: parent
            width: Math.max(0, Math.min(480, parent.width - 48))
            height: Math.max(0, Math.min(600, parent.height - 48))
            visible: opacity > 0
            opacity: layout.model.showsInspectorSheet ? 1 : 0
            scale: layout.model.showsInspectorSheet ? 1 : 0.98
            Behavior on opacity {
                enabled: !layout.reduceMotion
                NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
            }
            Behavior on scale {
                enabled: !layout.reduceMotion
                NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
            }

            // Clicks on the card stay on the card (they never reach the dimmer).
            MouseArea {
                anchors.fill: parent
            }
            // The card's shadow: black at 0.3, 10 px down, softened.
            Rectangle {
                x: -6
                y: 10 - 6
                width: parent.width + 12
                height: parent.height + 12
                radius: 18
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            Rectangle {
                x: -2
                y: 10 - 2
                width: parent.width + 4
                height: parent.height + 4
                radius: 14
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Theme.surface1
                antialiasing: true
            }
            PaneSlot {
                id: cardContent
                anchors.fill: parent
                anchors.margins: 1
                clip: true
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.border
                antialiasing: true
            }
        }
    }
}
