import QtQuick
import Quenlark.Remote

// The account has no access yet; the message follows the model.
WhitelistDeniedView {
    required property AuthViewModel model

    message: model.message
}
