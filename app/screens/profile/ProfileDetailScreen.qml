import QtQuick
import Zorvan

// One profile: its avatar, its name and PIN (read-only for a Plex Home
// profile), its connections with their actions, and deleting a local profile.
// The rules live in ProfileDetailScreenState.
FocusedScrollScaffold {
    id: root

    required property ProfileDetailScreenState screen

    objectName: "ProfileDetailScreen"
    title: screen.displayName

    TextEditingController {
        id: nameController

        Component.onCompleted: text = root.screen.nameText
        onValueChanged: root.screen.nameText = text
    }

    Connections {
        target: root.screen

        // The stored name changed while the field was untouched.
        function onNameTextChanged() {
            if (nameController.text !== root.screen.nameText)
                nameController.text = root.screen.nameText;
        }
    }

    Column {
        width: parent.width
        spacing: 12

        ProfileAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 96
            displayName: root.screen.displayName
            avatarThumbUrl: root.screen.avatarThumbUrl
            imageUrl: root.screen.avatarUrl
            pinProtected: root.screen.pinProtected
        }

        Text {
            text: Texts.current.profiles.profileNameLabel
            color: FocusTheme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Row {
            width: parent.width
            spacing: 12
            visible: root.screen.isLocal

            ProfileNameField {
                id: nameField

                objectName: "ProfileDetail:Name"
                width: parent.width - saveButton.width - 12
                controller: nameController
                onNavigateRight: if (saveButton.enabled) saveButton.requestFocus()
            }
            FocusableButton {
                id: saveButton

                objectName: "ProfileDetail:SaveName"
                text: Texts.current.common.save
                enabled: root.screen.canSaveName
                onPressed: root.screen.requestSaveName()
                onNavigateLeft: nameField.requestFocus()
            }
        }
        Text {
            visible: !root.screen.isLocal
            text: root.screen.displayName
            color: FocusTheme.textMuted
            font.pixelSize: 16
        }

        Text {
            text: Texts.current.profiles.pinProtectionLabel
            color: FocusTheme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        FocusableButton {
            objectName: "ProfileDetail:SetPin"
            visible: root.screen.isLocal && !root.screen.hasPin
            canRequestFocus: visible
            text: Texts.current.profiles.setPin
            icon: 0xe899
            filled: false
            onPressed: root.screen.requestSetPin()
        }
        PinStatusRow {
            visible: root.screen.isLocal && root.screen.hasPin
            changeName: "ProfileDetail:ChangePin"
            onChange: root.screen.requestSetPin()
            onRemove: root.screen.requestClearPin()
        }
        Text {
            visible: !root.screen.isLocal
            width: parent.width
            text: root.screen.plexProtected ? Texts.current.profiles.pinManagedByPlex
                                            : Texts.current.profiles.noPinSetEditOnPlex
            color: FocusTheme.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        Item {
            width: parent.width
            height: addButton.height

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.profiles.connectionsLabel
                color: FocusTheme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            FocusableButton {
                id: addButton

                objectName: "ProfileDetail:AddConnection"
                anchors.right: parent.right
                text: Texts.current.profiles.add
                icon: 0xe145
                filled: false
                onPressed: root.screen.requestAddConnection()
            }
        }

        LoadingIndicatorBox {
            visible: root.screen.connectionsLoading
        }
        Text {
            objectName: "noConnectionsHint"
            visible: root.screen.noConnections
            width: parent.width
            text: Texts.current.profiles.noConnectionsHint
            color: FocusTheme.destructive
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Column {
            width: parent.width
            spacing: FocusTheme.groupGap

            Repeater {
                model: root.screen.connectionRows

                Rectangle {
                    id: row

                    required property var entry
                    required property int index

                    objectName: "ConnectionRow:" + entry.connectionId
                    width: parent.width
                    height: 64
                    color: FocusTheme.surface
                    radius: index === 0 || index === root.screen.connectionRows.count - 1 ? FocusTheme.radiusLarge
                                                                                            : FocusTheme.radiusSmall

                    Text {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - x - 64
                        text: row.entry.subtitle.length > 0 ? row.entry.title + "\n" + row.entry.subtitle
                                                                 : row.entry.title
                        color: FocusTheme.text
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                    FocusablePopupMenuButton {
                        objectName: "ConnectionMenu:" + row.entry.connectionId
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        icon: 0xe5d4
                        tooltip: Texts.current.profiles.manage
                        itemBuilder: () => row.entry.menuValues.map(value => ({
                            value: value,
                            label: value === ProfileDetailScreenState.ConnectionAction.makeDefault ? Texts.current.profiles.makeDefault
                                 : value === ProfileDetailScreenState.ConnectionAction.edit ? Texts.current.common.edit
                                 : value === ProfileDetailScreenState.ConnectionAction.remove ? Texts.current.profiles.removeConnection
                                 : Texts.current.profiles.signOut,
                            isDestructive: value === ProfileDetailScreenState.ConnectionAction.remove || value === ProfileDetailScreenState.ConnectionAction.signOut
                        }))
                        onSelected: value => root.screen.requestConnectionAction(row.entry.connectionId, value)
                    }
                }
            }
        }

        FocusableButton {
            objectName: "ProfileDetail:DeleteProfile"
            visible: root.screen.isLocal
            canRequestFocus: visible
            text: Texts.current.profiles.deleteProfileButton
            icon: 0xe872
            filled: false
            foregroundColor: FocusTheme.destructive
            onPressed: root.screen.requestDeleteProfile()
        }
    }
}
