"""The home screen: what a signed-in user sees first, and where Return leads."""

import copy
import json
import os
import re

from scenarios import MOVIE_ID, path_of, sign_in

RESUMED_ID = "movie-tone"
NEXT_UP_ID = "ep-1-2"
# The hero's page dots, whose current one fills over its 8 seconds.
HERO_PAGER = (600, 495, 760, 530)
HERO_PAGER_SCROLLED = (600, 170, 760, 205)  # the same once Down has scrolled to the first row


def write_home_library(s):
    """The suite's library with a movie a third watched and the show's pilot
    played, so the home screen has a resumable movie and a next-up episode."""
    with open(s.args.library) as source:
        library = json.load(source)
    library = copy.deepcopy(library)
    for view in library["libraries"]:
        for entry in view.get("children", []):
            if entry.get("Id") == RESUMED_ID:
                entry["UserData"] = {"PlaybackPositionTicks": 20 * 10_000_000}
            for season in entry.get("children", []):
                for episode in season.get("children", []):
                    if episode.get("Id") == "ep-1-1":
                        episode["UserData"] = {"Played": True}
    path = os.path.join(s.out, "home-library.json")
    with open(path, "w") as target:
        json.dump(library, target)
    s.args.library = path


def scenario_home(s):
    write_home_library(s)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("the home tab asks for continue watching and the hubs"):
        s.wait_request(fake, "the home tab asks for the resumable items", "GET", r"Items/Resume$", timeout=30)
        s.wait_request(fake, "the home tab asks for the next episodes", "GET", r"^/Shows/NextUp$", timeout=30)
        s.wait_request(fake, "the home tab asks for the latest items", "GET", r"/Items/Latest$", timeout=30)
        s.wait_settled("the home screen settles", timeout=30, ignore=[HERO_PAGER])
        s.screenshot("home-01-hero-and-rows")
    with s.step("Down from the hero focuses Continue Watching; Return opens its card's detail page"):
        since = len(fake.requests())
        s.key("Down")
        s.wait_settled("the focus moves to the first row", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
        s.screenshot("home-02-row-focused")
        s.key("Return")
        wait_detail_of_any(s, fake, since, "home-03-detail")


def wait_detail_of_any(s, fake, since, shot):
    """The detail page of one of the home items opens."""
    ids = (RESUMED_ID, NEXT_UP_ID, MOVIE_ID)

    def opened():
        for request in fake.requests()[since:]:
            for item_id in ids:
                if request["method"] == "GET" and re.search(path_of(f"/Items/{item_id}"), request["path"]):
                    return True
        return False

    s.wait_for("a detail page asks for its item", opened, timeout=20)
    s.wait_settled("the detail page settles")
    s.screenshot(shot)


SCENARIOS = {
    "home": scenario_home,
}
