"""A keyboard walk of the logs page and the about pages from the settings tab:
Down to the last row (About) and Up past Import, Export, Reset Settings and
Clear Image Cache to View Logs; Return opens the logs page, whose text (the
program's own log since its start) Down scrolls while the focus stays on
Refresh; Escape comes back to the tab. Down to About opens the about page
(the name, the version and the licences row, which has the focus); Return
opens the licences list, Down and Return a package's licence page, which Down
scrolls; Escape twice comes back to the about page and once more to the tab."""

from driver import StepFailed, starts_signed_in
from scenarios import sign_in
from settings_scenarios import ROW_COUNT, open_settings_tab

# About is the last row; View Logs sits five rows above it.
UPS_FROM_ABOUT_TO_LOGS = 5
# A page's body below its app bar, and the logs page's actions at the right.
PAGE_BODY = (0, 70, 1270, 716)
APP_BAR_ACTIONS = (1050, 8, 1276, 52)


def body(s):
    return list(s.image().region(*PAGE_BODY, step=3))


def same_share(a, b):
    """The share of the lit pixels (text) two grabs of one region have alike."""
    lit = [(p, q) for p, q in zip(a, b) if max(p) > 60 or max(q) > 60]
    return sum(1 for p, q in lit if p == q) / max(1, len(lit))


def lit(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


def open_logs(s):
    with s.step("Down to About, Up to View Logs; Return opens the logs page with its actions"):
        s.key(*["Down"] * (ROW_COUNT + 3))
        s.wait_settled("the column settles at About")
        s.key(*["Up"] * UPS_FROM_ABOUT_TO_LOGS)
        s.wait_settled("View Logs has the focus")
        s.screenshot("logs-01-view-logs-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the logs page opens", before)
        s.wait_settled("the logs page settles")
        s.screenshot("logs-02-page")
        if lit(s, APP_BAR_ACTIONS) < 120:
            raise StepFailed("the logs page shows no actions in its app bar")
        if lit(s, PAGE_BODY) < 120:
            raise StepFailed("the logs page shows no text")


def scroll_logs(s):
    with s.step("Down scrolls the log text; Up scrolls it back; the focus stays where it was"):
        top = body(s)
        s.key(*["Down"] * 6)
        s.wait_settled("the text settles lower down")
        s.screenshot("logs-03-scrolled")
        scrolled = body(s)
        if same_share(scrolled, top) > 0.9:
            raise StepFailed("Down did not scroll the log text")
        s.key(*["Up"] * 6)
        s.wait_settled("the text settles at the top")
        s.screenshot("logs-04-top-again")
        back = body(s)
        if same_share(back, top) < 0.98 or same_share(back, scrolled) > 0.9:
            raise StepFailed(f"Up did not bring the log text back to its top "
                             f"({same_share(back, top):.3f} of it as before)")
    with s.step("Escape leaves the logs page for the settings tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings tab is back", before)
        s.wait_settled("the tab settles")
        s.screenshot("logs-05-back-on-view-logs")


def walk_about(s):
    with s.step("Down to About; Return opens the about page with the licences row focused"):
        s.key(*["Down"] * UPS_FROM_ABOUT_TO_LOGS)
        s.wait_settled("About has the focus")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the about page opens", before)
        s.wait_settled("the about page settles")
        s.screenshot("about-01-page")
    with s.step("Return opens the licences list"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the licences list opens", before)
        s.wait_settled("the licences list settles")
        s.screenshot("about-02-licenses")
    with s.step("Down and Return open a package's licence page; Down scrolls it"):
        s.key("Down", "Down")
        s.wait_settled("the third package has the focus")
        s.screenshot("about-03-package-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the package's licence page opens", before)
        s.wait_settled("the licence page settles")
        s.screenshot("about-04-license-detail")
        top = body(s)
        s.key(*["Down"] * 8)
        s.wait_settled("the licence text settles lower down")
        s.screenshot("about-05-license-scrolled")
        if same_share(body(s), top) > 0.9:
            raise StepFailed("Down did not scroll the licence page")
    with s.step("Escape twice is back on the about page, once more on the settings tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the licences list is back", before)
        s.wait_settled("the licences list settles")
        s.screenshot("about-06-licenses-again")
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the about page is back", before)
        s.wait_settled("the about page settles")
        s.screenshot("about-07-about-again")
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings tab is back", before)
        s.wait_settled("the tab settles")
        s.screenshot("about-08-back-on-about")


@starts_signed_in
def scenario_settings_logs(s):
    """A new user with a Jellyfin server opens the settings tab by keys and
    walks the logs page, then the about page, the licences and one package's
    licence, and back."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_settings_tab(s)
    open_logs(s)
    scroll_logs(s)
    walk_about(s)


SCENARIOS = {"settings_logs": scenario_settings_logs}
