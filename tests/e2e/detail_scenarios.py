"""Walks of the detail page into the pages it opens."""

import json
import os

from driver import StepFailed, starts_signed_in
from scenarios import MOVIE_ID, first_card_by_keyboard

CAST = [{"Id": "person-ada", "Name": "Ada Lumen", "Role": "Herself", "Type": "Actor"},
        {"Id": "person-bo", "Name": "Bo Quill", "Role": "The Engineer", "Type": "Actor"}]


def library_with_cast(s):
    """The suite's library with a cast on the first film, in the walk's folder."""
    with open(s.args.library) as f:
        library = json.load(f)
    for item in library["libraries"][0]["children"]:
        if item["Id"] == MOVIE_ID:
            item["People"] = CAST
    path = os.path.join(s.out, "library-cast.json")
    with open(path, "w") as f:
        json.dump(library, f)
    return path


@starts_signed_in
def scenario_cast_page(s):
    s.args.library = library_with_cast(s)
    fake = first_card_by_keyboard(s, "lib-movies", 2, 2, MOVIE_ID, "cast-detail")
    with s.step("Down twice passes the overview and reaches the cast's first person"):
        before = s.image()
        s.key("Down", "Down")
        s.wait_settled("the detail page settles")
        if s.image().rgb == before.rgb:
            raise StepFailed("Down did not move the focus on the detail page")
        s.screenshot("cast-first-person")
    with s.step("Return opens the person's page, which asks the server for the person's titles"):
        since = len(fake.requests())
        before = s.image()
        s.key("Return")
        s.wait_request(fake, "the person page asks for the person's titles", "GET", r"/Items$",
                       query={"PersonIds": "person-ada"}, since=since, timeout=20)
        s.wait_settled("the person page settles")
        s.screenshot("cast-person-page")
        if s.image().rgb == before.rgb:
            raise StepFailed("the person page did not show")
        failures = [line for line in s.app_output().splitlines() if "No page is registered" in line]
        if failures:
            raise StepFailed(f"the page was not opened: {failures[0]}")
    with s.step("Escape goes back to the film's detail page"):
        before = s.image()
        s.key("Escape")
        s.wait_for("the detail page is back", lambda: s.image().rgb != before.rgb, timeout=10)
        s.wait_settled("the detail page settles")
        s.screenshot("cast-back-on-detail")


SCENARIOS = {"cast_page": scenario_cast_page}
