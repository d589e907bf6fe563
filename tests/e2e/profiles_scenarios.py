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


def act(s, what, shot=None, keys=(), click=None):
    """Presses `keys` or clicks at `click`, then waits until `what` has
    changed the screen and it settles (the pointer moved away after a click)."""
    before = s.grab()
    if click:
        s.click(*click)
    else:
        s.key(*keys)
    s.wait_changed(what, before)
    if click:
        s.move_mouse(*AWAY)
    s.wait_settled(f"{what}: the screen settles")
    if shot:
        s.screenshot(shot)


def open_user_menu(s, shot, by_click):
    if by_click:
        act(s, "the user menu opens", shot, click=AVATAR)
    else:
        act(s, "the user menu opens", shot, keys=("Return",))
    if bright_pixels(s.image(), USER_MENU) < 20:
        raise StepFailed("no user menu under the avatar")


def back_home(s, shot):
    act(s, "the page goes", shot, keys=("Escape",))


@starts_signed_in
def scenario_profiles_menu(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    home = s.image()
    with s.step("a click on the avatar opens the user menu; a click on \"Profiles\" opens the profile picker"):
        open_user_menu(s, "profiles-01-menu-by-click", by_click=True)
        act(s, "the profile picker opens", "profiles-02-picker", click=PROFILES_ENTRY)
        if bright_pixels(s.image(), PAGE) < 40:
            raise StepFailed("the picker shows no profile tile")
    with s.step("Escape comes back home"):
        back_home(s, "profiles-03-home")
    with s.step("by keys: Up to the bar, Right to the avatar, Return opens the menu; Down and Return open Settings"):
        s.key("Up", "Up", "Right", "Right", "Right")
        s.wait_settled("the avatar has the focus")
        open_user_menu(s, "profiles-04-menu-by-keys", by_click=False)
        act(s, "the settings page opens", "profiles-05-settings", keys=("Down", "Return"))
        if s.image().difference_box(home, tolerance=8) is None:
            raise StepFailed("the home screen still shows")
    with s.step("Down to \"Add connection\" and Return list the ways to add one; a click on borrowing from "
                "another profile opens that page, which has nothing to borrow"):
        s.key("Down", "Down", "Down", "Down", "Down")
        s.wait_settled("\"Add connection\" has the focus")
        act(s, "the ways to add a connection show", "profiles-06-add-connection", keys=("Return",))
        act(s, "the borrow page opens", "profiles-07-borrow", click=BORROW_OPTION)
    with s.step("Escape twice comes back to the settings; Down and Return on \"Profiles\" open the profiles; "
                "a click on the profile's menu button opens its actions"):
        s.key("Escape")
        s.wait_settled("the ways to add a connection show again")
        back_home(s, "profiles-08-settings-again")
        act(s, "the profiles open", "profiles-09-profiles", keys=("Down", "Return"))
        act(s, "the profile's actions open", "profiles-10-actions-by-click", click=PROFILE_MENU_BUTTON)
        if bright_pixels(s.image(), ACTIONS_DIALOG) < 20:
            raise StepFailed("no actions dialog")
    with s.step("Escape closes the actions; Right to the menu button and Return open them again; Return on "
                "\"Manage\" opens the profile with its connection"):
        act(s, "the actions close", keys=("Escape",))
        act(s, "the profile's actions open", "profiles-11-actions-by-keys", keys=("Right", "Return"))
        act(s, "the profile opens", "profiles-12-profile", keys=("Return",))


SCENARIOS = {
    "profiles_menu": scenario_profiles_menu,
}
