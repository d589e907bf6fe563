"""The home screen: what a signed-in user sees first, and where Return leads."""

import copy
import json
import os
import re

from driver import StepFailed
from scenarios import AWAY, MOVIE_ID, open_search, path_of, play_from_detail, sign_in, wait_detail, \
    widen_rail

RESUMED_ID = "movie-tone"
NEXT_UP_ID = "ep-1-2"
# The hero's page dots, whose current one fills over its 8 seconds.
HERO_PAGER = (600, 495, 760, 530)
HERO_PAGER_SCROLLED = (600, 170, 760, 205)  # the same once Down has scrolled to the first row
RAIL_HOME = (83, 36)  # the wide rail's Home entry


def write_library(s, name, edit):
    """The suite's library changed by `edit`, written as `name` for the fake."""
    with open(s.args.library) as source:
        library = json.load(source)
    edit(library)
    path = os.path.join(s.out, name)
    with open(path, "w") as target:
        json.dump(library, target)
    s.args.library = path


def write_home_library(s):
    """The suite's library with a movie a third watched and the show's pilot
    played, so the home screen has a resumable movie and a next-up episode."""
    def edit(library):
        for view in library["libraries"]:
            for entry in view.get("children", []):
                if entry.get("Id") == RESUMED_ID:
                    entry["UserData"] = {"PlaybackPositionTicks": 20 * 10_000_000}
                for season in entry.get("children", []):
                    for episode in season.get("children", []):
                        if episode.get("Id") == "ep-1-1":
                            episode["UserData"] = {"Played": True}
    write_library(s, "home-library.json", edit)


# What one sign-in asks once: the user's record, the live TV probe and the
# home tab's loads. Query values that name the moment of asking are left out.
SIGN_IN_ONCE = r"^(/Users/Me|/LiveTv/Channels|(/Users/[^/]+)?/Views|/UserViews|(/User)?Items/Resume" \
               r"|/Users/[^/]+/Items/Latest|/Shows/NextUp)$"
MOMENT_PARAMS = ("NextUpDateCutoff",)


def asked_twice(requests):
    """The GETs of SIGN_IN_ONCE that were sent more than once, with their counts."""
    counts = {}
    for request in requests:
        if request["method"] != "GET" or not re.search(SIGN_IN_ONCE, request["path"]):
            continue
        query = tuple(sorted((k, v) for k, v in request["query"].items() if k not in MOMENT_PARAMS))
        key = (request["path"], query)
        counts[key] = counts.get(key, 0) + 1
    return {f"{path}?{'&'.join(f'{k}={v}' for k, v in query)}": n for (path, query), n in counts.items() if n > 1}


def check_sign_in_asked_once(s, fake, since):
    with s.step("the sign-in asked for the user's record and for live TV once"):
        s.wait_settled("the home screen stays settled", timeout=30, quiet=3, ignore=[HERO_PAGER])
        requests = fake.requests()[since:]
        for path in ("/Users/Me", "/LiveTv/Channels"):
            count = sum(1 for r in requests if r["method"] == "GET" and r["path"] == path)
            if count != 1:
                raise StepFailed(f"GET {path} was sent {count} times")
    with s.step("the sign-in asked for each home load once", fault="home_loads_repeat_at_sign_in"):
        twice = asked_twice(fake.requests()[since:])
        if twice:
            raise StepFailed(f"requests sent more than once: {twice}")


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
    check_sign_in_asked_once(s, fake, 0)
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


# Two copies of one film (same title and IMDb id): the server's data says the
# first was played last, the second is played on this device, and the server
# keeps no progress of that play.
SERVER_COPY_ID, LOCAL_COPY_ID = "movie-tone", "movie-tone-copy"


def write_two_copies_library(s):
    def edit(library):
        movies = next(view for view in library["libraries"] if view["Id"] == "lib-movies")
        tone = next(entry for entry in movies["children"] if entry["Id"] == SERVER_COPY_ID)
        tone["ProviderIds"] = {"Imdb": "tt0000042"}
        tone["UserData"] = {"PlaybackPositionTicks": 20 * 10_000_000,
                            "LastPlayedDate": "2025-06-01T10:00:00.0000000Z"}
        local = copy.deepcopy(tone)
        local["Id"] = LOCAL_COPY_ID
        local["UserData"] = {"PlaybackPositionTicks": 10 * 10_000_000,
                             "LastPlayedDate": "2025-01-01T10:00:00.0000000Z"}
        local["keepsNoProgress"] = True
        movies["children"].insert(0, local)
    write_library(s, "two-copies-library.json", edit)


def continue_watching_opens(s, fake, item_id, shot):
    """Down from the hero focuses Continue Watching; Return opens its first
    card, whose detail page asks for `item_id`."""
    since = len(fake.requests())
    s.key("Down")
    s.wait_settled("the focus moves to the first row", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
    s.screenshot(shot + "-row")
    s.key("Return")
    wait_detail(s, fake, item_id, since, shot + "-detail")


def scenario_continue_watching_local(s):
    write_two_copies_library(s)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("Continue Watching shows the copy the server played last"):
        s.wait_request(fake, "the home tab asks for the resumable items", "GET", r"Items/Resume$", timeout=30)
        s.wait_settled("the home screen settles", timeout=30, ignore=[HERO_PAGER])
        s.screenshot("local-01-home")
        continue_watching_opens(s, fake, SERVER_COPY_ID, "local-02")
    with s.step("Escape goes back home"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the home tab is back", before)
        s.wait_settled("the home tab settles", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
    open_search(s, fake, "Tone")
    with s.step("Down to the other copy, Return opens its detail page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, LOCAL_COPY_ID, since, "local-03-copy-detail")
    play_from_detail(s, fake, LOCAL_COPY_ID, "local-04-playing")
    with s.step("leaving the player: the server keeps no progress of the play"):
        since = len(fake.requests())
        s.key("Escape")
        s.key("Escape")
        s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since, timeout=20)
        s.wait_settled("the detail page settles")
    with s.step("Escape leaves the detail page; the rail's Home opens the home tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the search tab is back", before)
        widen_rail(s)
        s.screenshot("local-05-rail")
        before = s.grab()
        s.click(*RAIL_HOME)
        s.move_mouse(*AWAY)
        s.wait_changed("the home tab opens", before)
        s.wait_settled("the home tab settles", ignore=[HERO_PAGER])
        s.screenshot("local-06-home-again")
    with s.step("Continue Watching now shows the copy played on this device"):
        continue_watching_opens(s, fake, LOCAL_COPY_ID, "local-07")


SCENARIOS = {
    "home": scenario_home,
    "continue_watching_local": scenario_continue_watching_local,
}
