"""The settings tab in the Light theme: the focus moves visibly from row to
row (each Down changes the rows' pixels clearly) and back on the first row it
looks as it did at first."""

from driver import StepFailed, starts_signed_in
from scenarios import AWAY, sign_in
from settings_appearance_scenarios import RAIL_DOWNS_TO_SETTINGS
from settings_scenarios import column, same_focus


def open_settings_in_light(s, shot):
    """The rail's Settings by keys. The light page behind the rail leaves no
    dark band to tell a wide rail by, so the walk waits for the screen to
    settle instead."""
    with s.step("Left moves the focus into the rail; Down reaches Settings; Return opens it"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_settled("the rail settles")
        s.key(*["Down"] * RAIL_DOWNS_TO_SETTINGS)
        s.wait_settled("the rail settles on Settings")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the settings tab opens", before)
        s.wait_settled("the settings tab settles")
        s.screenshot(shot)


def signed_in_settings(s, shot):
    """A new Jellyfin user on the settings tab; the fake server."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_settings_in_light(s, shot)
    return fake


@starts_signed_in
def scenario_settings_light_focus(s):
    s.seed_preferences({"theme_mode": "light"})
    signed_in_settings(s, "light-01-appearance-focused")
    shots = [column(s)]
    with s.step("Down, Down, Down: each step moves the focus visibly to the next row"):
        for n in range(2, 5):
            s.key("Down")
            s.wait_settled("the focus settles")
            s.screenshot(f"light-0{n}-row-{n}")
            shots.append(column(s))
        for before, after in zip(shots, shots[1:]):
            if same_focus(before, after):
                raise StepFailed("a Down left the rows looking the same: the focus does not show")
    with s.step("Up back to the first row shows it focused as at first"):
        s.key("Up", "Up", "Up")
        s.wait_settled("the focus settles")
        s.screenshot("light-05-back-on-appearance")
        if not same_focus(column(s), shots[0]):
            raise StepFailed("back on the first row it does not look as it did")


SCENARIOS = {"settings_light_focus": scenario_settings_light_focus}
