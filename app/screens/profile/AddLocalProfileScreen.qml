import QtQuick
import Zorvan

// A new local profile: its name, an optional PIN (entered twice), then
// Continue, which stores it and goes on to its first connection.
FocusedScrollScaffold {
    id: root

    required property AddLocalProfileScreenState screen

    objectName: "AddLocalProfileScreen"
    title: Texts.current.profiles.newProfile

    TextEditingController {
        id: nameController

        onValueChanged: root.screen.name = text
    }

    Column {
        width: parent.width
        spacing: 12

        Text {
            text: Texts.current.profiles.profileNameLabel
            color: FocusTheme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        ProfileNameField {
            id: nameField

            objectName: "AddLocalProfile:Name"
            width: parent.width
            controller: nameController
            hintText: Texts.current.profiles.profileNameHint
            autofocus: true
            onNavigateDown: root.screen.hasPin ? continueButton.requestFocus() : setPinButton.requestFocus()
        }

        Item { width: 1; height: 12 }

        Text {
            text: Texts.current.profiles.pinProtectionOptional
            color: FocusTheme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: Texts.current.profiles.pinExplain
            color: FocusTheme.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        FocusableButton {
            id: setPinButton

            objectName: "AddLocalProfile:SetPin"
            visible: !root.screen.hasPin
            canRequestFocus: visible
            text: Texts.current.profiles.setPin
            icon: 0xe899
            filled: false
            onPressed: root.screen.requestSetPin()
        }
        PinStatusRow {
            visible: root.screen.hasPin
            onChange: root.screen.requestSetPin()
            onRemove: root.screen.clearPin()
        }

        Item { width: 1; height: 12 }

        FocusableButton {
            id: continueButton

            objectName: "AddLocalProfile:Continue"
            text: Texts.current.profiles.continueButton
            enabled: root.screen.canContinue
            onPressed: root.screen.requestContinue()
            onNavigateUp: root.screen.hasPin ? nameField.requestFocus() : setPinButton.requestFocus()
        }
        FocusableButton {
            objectName: "AddLocalProfile:Cancel"
            text: Texts.current.common.cancel
            filled: false
            enabled: !root.screen.saving
            onPressed: root.screen.cancel()
        }
    }
}
