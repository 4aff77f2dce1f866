pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The strip below the live run header that moves back through the run's
// recorded frames: the frame label and, on a historical frame, the Rewind
// button; the slider with quarter ticks (Left, Right, Home and End step it);
// the historical banner with the tasks running at that frame and "Return to
// live"; the banner of a failed scrub or rewind. The scrubber's model
// decides everything; the view lays out and forwards.
Rectangle {
    id: scrubber
    objectName: "scrubber.container"
    required property var model

    implicitHeight: column.implicitHeight + 16
    color: Theme.surface2
    Accessible.role: Accessible.Grouping
    Accessible.name: "Frame scrubber"
    Accessible.description: model.accessibleValue

    Component.onCompleted: model.appear()
    Component.onDestruction: model.disappear()

    component PlainButton: AbstractButton {
        id: plain
        property color tint: Theme.accent
        property int fontSize: 11
        property int weight: Font.DemiBold
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        implicitWidth: plainText.implicitWidth
        implicitHeight: plainText.implicitHeight
        Accessible.name: text
        contentItem: Text { // qmllint disable deferred-property-id
            id: plainText
            text: plain.text
            color: plain.tint
            opacity: plain.hovered ? 0.8 : 1
            font.pixelSize: plain.fontSize
            font.weight: plain.weight
            textFormat: Text.PlainText
        }
        background: null
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                objectName: "scrubber.label"
                text: scrubber.model.label
                color: Theme.textSecondary
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                textFormat: Text.PlainText
            }
            Item { Layout.fillWidth: true; implicitHeight: 22 }
            AbstractButton {
                id: rewindButton
                objectName: "scrubber.rewind"
                visible: scrubber.model.showsRewind
                implicitWidth: rewindText.implicitWidth + 20
                implicitHeight: 22
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                text: "Rewind"
                Accessible.name: text
                onClicked: scrubber.model.rewindShownFrame()
                background: Rectangle {
                    radius: 6
                    color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, rewindButton.hovered ? 0.18 : 0.12)
                }
                contentItem: Text { // qmllint disable deferred-property-id
                    id: rewindText
                    text: rewindButton.text
                    color: Theme.danger
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5
            Slider {
                id: slider
                objectName: "scrubber.slider"
                Layout.fillWidth: true
                from: 0
                to: scrubber.model.sliderMaximum
                stepSize: 1
                snapMode: Slider.SnapAlways
                enabled: scrubber.model.sliderEnabled
                value: scrubber.model.sliderFrameNo
                Accessible.name: "Frame"
                onMoved: scrubber.model.setSliderValue(value)
                onPressedChanged: scrubber.model.setEditing(pressed)
                Keys.onPressed: event => {
                    if (scrubber.model.handleKey(event.key))
                        event.accepted = true;
                }
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: Theme.inputBackground
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: slider.enabled ? Theme.accent : Theme.textTertiary
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    implicitWidth: 14
                    implicitHeight: 14
                    radius: 7
                    color: slider.pressed ? Qt.lighter(Theme.accent, 1.2) : Theme.accent
                    border.width: slider.activeFocus ? 2 : 1
                    border.color: slider.activeFocus ? Theme.textPrimary : Qt.rgba(1, 1, 1, 0.35)
                    opacity: slider.enabled ? 1 : 0.5
                }
            }
            Item {
                id: ticks
                objectName: "scrubber.ticks"
                Layout.fillWidth: true
                Layout.leftMargin: slider.leftPadding
                Layout.rightMargin: slider.rightPadding
                implicitHeight: 5
                Accessible.ignored: true
                // By count, so that ticks moving with a live run's frames
                // move their marks instead of building them again.
                Repeater {
                    model: scrubber.model.tickPositions.length
                    delegate: Rectangle {
                        required property int index
                        x: Math.min(scrubber.model.tickPositions[index] * ticks.width, ticks.width - 1)
                        width: 1
                        height: 5
                        color: Theme.border
                    }
                }
            }
        }

        Rectangle {
            objectName: "scrubber.historical.banner"
            visible: scrubber.model.isHistorical
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 12
            radius: 6
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.1)
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                Text {
                    objectName: "scrubber.historical.banner.text"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: scrubber.model.historicalBannerText
                    color: Theme.warning
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Rectangle {
                    objectName: "scrubber.historical.runningCount"
                    visible: scrubber.model.runningCount > 0
                    implicitWidth: countRow.implicitWidth + 12
                    implicitHeight: countRow.implicitHeight + 4
                    radius: 4
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: scrubber.model.runningCount + " tasks running at this frame"
                    Row {
                        id: countRow
                        anchors.centerIn: parent
                        spacing: 3
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9
                            height: 9
                            name: "play.fill"
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: scrubber.model.runningCount
                            color: Theme.accent
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }
                PlainButton {
                    objectName: "scrubber.returnLive"
                    text: "Return to live"
                    onClicked: scrubber.model.returnToLive()
                }
            }
        }

        Rectangle {
            objectName: "scrubber.error.banner"
            visible: scrubber.model.hasError
            Layout.fillWidth: true
            implicitHeight: errorRow.implicitHeight + 12
            radius: 6
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
            RowLayout {
                id: errorRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: "exclamationmark.triangle.fill"
                    color: Theme.warning
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 2
                    Text {
                        objectName: "scrubber.error.message"
                        Layout.fillWidth: true
                        text: scrubber.model.errorMessage
                        color: Theme.textPrimary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "scrubber.error.hint"
                        visible: scrubber.model.errorHint.length > 0
                        Layout.fillWidth: true
                        text: scrubber.model.errorHint
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
                PlainButton {
                    objectName: "scrubber.error.retry"
                    Layout.alignment: Qt.AlignTop
                    visible: scrubber.model.showsRetry
                    text: "Retry"
                    onClicked: scrubber.model.retry()
                }
                PlainButton {
                    objectName: "scrubber.error.dismiss"
                    Layout.alignment: Qt.AlignTop
                    text: "Dismiss"
                    tint: Theme.textTertiary
                    weight: Font.Normal
                    onClicked: scrubber.model.dismissError()
                }
            }
        }
    }

    // A hook for UI tests: scrubs to the frame before the latest.
    AbstractButton {
        objectName: "scrubber.test.scrubHistorical"
        visible: scrubber.model.showsTestHook
        width: 1
        height: 1
        opacity: 0.001
        text: "Scrub historical frame"
        Accessible.name: text
        onClicked: scrubber.model.scrubHistoricalForTest()
    }
}
