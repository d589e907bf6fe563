"""The home bar's user menu at 1280x720: a click on the avatar opens it and a
click on "Profiles" opens the profile picker with the signed-in profile's
tile; by keys the avatar opens it again and "Settings" opens the settings
page. Escape comes back home each time."""

from driver import WIDTH, StepFailed, starts_signed_in
from scenarios import AWAY, sign_in

# The avatar at the bar's right end, and the menu that opens under it.
AVATAR = (WIDTH - 39, 30)
USER_MENU = (WIDTH - 240, 56, WIDTH - 20, 190)
# The menu's "Profiles" entry, its first.
PROFILES_ENTRY = (WIDTH - 170, 76)
# The fourth way to add a connection: borrowing one from another profile.
BORROW_OPTION = (640, 328)
# The menu button at the end of the first profile's tile.
PROFILE_MENU_BUTTON = (WIDTH - 29, 92)
# The dialog of a profile's actions, in the middle of the window.
ACTIONS_DIALOG = (380, 290, 900, 430)
# The page below the bar, where the picker draws its tiles.
PAGE = (100, 80, WIDTH - 20, 700)


def bright_pixels(image, box, level=120):
    return sum(1 for p in image.region(*box, step=4) if max(p) > level)


def open_user_menu(s, shot, by_click):
    before = s.grab()
    if by_click:
        s.click(*AVATAR)
    else:
        s.key("Return")
    s.wait_changed("the user menu opens", before)
    s.wait_settled("the menu settles")
    s.screenshot(shot)
    if bright_pixels(s.image(), USER_MENU) < 20:
        raise StepFailed("no user menu under the avatar")


def back_home(s, shot):
    before = s.grab()
    s.key("Escape")
    s.wait_changed("the page goes", before)
    s.move_mouse(*AWAY)
    s.wait_settled("the home screen settles")
    s.screenshot(shot)


@starts_signed_in
def scenario_profiles_menu(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    home = s.image()
    with s.step("a click on the avatar opens the user menu; a click on \"Profiles\" opens the profile picker"):
        open_user_menu(s, "profiles-01-menu-by-click", by_click=True)
        before = s.grab()
        s.click(*PROFILES_ENTRY)
        s.wait_changed("the profile picker opens", before)
        s.move_mouse(*AWAY)
        s.wait_settled("the picker settles")
        s.screenshot("profiles-02-picker")
        if bright_pixels(s.image(), PAGE) < 40:
            raise StepFailed("the picker shows no profile tile")
    with s.step("Escape comes back home"):
        back_home(s, "profiles-03-home")
    with s.step("by keys: Up to the bar, Right to the avatar, Return opens the menu; Down and Return open Settings"):
        s.key("Up", "Up", "Right", "Right", "Right")
        s.wait_settled("the avatar has the focus")
        open_user_menu(s, "profiles-04-menu-by-keys", by_click=False)
        before = s.grab()
        s.key("Down", "Return")
        s.wait_changed("the settings page opens", before)
        s.wait_settled("the settings page settles")
        s.screenshot("profiles-05-settings")
        if s.image().difference_box(home, tolerance=8) is None:
            raise StepFailed("the home screen still shows")
    with s.step("Down to \"Add connection\" and Return list the ways to add one; a click on borrowing from "
                "another profile opens that page, which has nothing to borrow"):
        s.key("Down", "Down", "Down", "Down", "Down")
        s.wait_settled("\"Add connection\" has the focus")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the ways to add a connection show", before)
        s.wait_settled("the page settles")
        s.screenshot("profiles-06-add-connection")
        before = s.grab()
        s.click(*BORROW_OPTION)
        s.wait_changed("the borrow page opens", before)
        s.move_mouse(*AWAY)
        s.wait_settled("the borrow page settles")
        s.screenshot("profiles-07-borrow")
    with s.step("Escape twice comes back to the settings; Down and Return on \"Profiles\" open the profiles; "
                "a click on the profile's menu button opens its actions"):
        s.key("Escape")
        s.wait_settled("the ways to add a connection show again")
        back_home(s, "profiles-08-settings-again")
        before = s.grab()
        s.key("Down", "Return")
        s.wait_changed("the profiles open", before)
        s.wait_settled("the profiles settle")
        s.screenshot("profiles-09-profiles")
        before = s.grab()
        s.click(*PROFILE_MENU_BUTTON)
        s.wait_changed("the profile's actions open", before)
        s.move_mouse(*AWAY)
        s.wait_settled("the actions settle")
        s.screenshot("profiles-10-actions-by-click")
        if bright_pixels(s.image(), ACTIONS_DIALOG) < 20:
            raise StepFailed("no actions dialog")
    with s.step("Escape closes the actions; Right to the menu button and Return open them again; Return on "
                "\"Manage\" opens the profile with its connection"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the actions close", before)
        s.wait_settled("the profiles settle")
        before = s.grab()
        s.key("Right", "Return")
        s.wait_changed("the profile's actions open", before)
        s.wait_settled("the actions settle")
        s.screenshot("profiles-11-actions-by-keys")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the profile opens", before)
        s.wait_settled("the profile settles")
        s.screenshot("profiles-12-profile")


SCENARIOS = {
    "profiles_menu": scenario_profiles_menu,
}
