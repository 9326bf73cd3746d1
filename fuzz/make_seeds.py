#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/seed-*) from the game's own
assets and a few hand-made inputs. Inputs a fuzzing run found are kept beside them under other
names; this script leaves those alone."""
import json
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def read(*parts):
    with open(os.path.join(ASSETS, *parts), encoding="utf-8") as f:
        return f.read()


def templates_used(text, seen):
    """Every template a text names, and the ones those name, in the order first met."""
    for name in re.findall(r'"(?:template|piece)"\s*:\s*"([A-Za-z0-9_-]+)"', text):
        path = os.path.join(ASSETS, "templates", name + ".json")
        if name in seen or not os.path.exists(path):
            continue
        seen.append(name)
        templates_used(read("templates", name + ".json"), seen)
    return seen


def scene_input(scene, levels=(), lists=False):
    text = scene.rstrip("\n") + "\n"
    names = templates_used(scene, [])
    for level in levels:
        names = templates_used(read("levels", level + ".json"), names)
    for name in names:
        text += "=== templates/%s.json\n%s\n" % (name, read("templates", name + ".json").rstrip("\n"))
    for level in levels:
        text += "=== levels/%s.json\n%s\n" % (level, read("levels", level + ".json").rstrip("\n"))
    if lists:
        text += "=== lists.json\n%s\n" % read("lists.json").rstrip("\n")
    return text


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(folder, "seed-" + name), mode) as f:
        f.write(data)


def scene_seeds():
    write("scene_loader", "splash", scene_input(read("scenes", "Splash.json"), lists=True))
    # A course with the materials of the scene that plays the courses.
    courses = json.loads(re.sub(r"^\s*//.*$", "", read("scenes", "2ndMode.json"), flags=re.M))
    scene = json.dumps({"materials": courses.get("materials", {}), "objects": [
        {"name": "Levels", "children": [{"name": "L", "level": "course_1"}]}]}, indent=1)
    write("scene_loader", "course_1", scene_input(scene, levels=["course_1"]))
    write("scene_loader", "small", """// a scene with its own template, a material, a button and a list
{ "materials": { "Red": { "color": "#d02020", "shine": 0.5 } },
  "templates": { "Cone": { "mesh": { "shape": "cone", "material": "Red" }, "scale": 2,
                           "children": [ { "name": "Tip", "position": [0, 1, 0] } ] } },
  "objects": [
    { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
      { "name": "Play", "ui": { "anchor": "center", "rect": [0, 0, 200, 80] },
        "button": { "target": "/Cone1", "call": "hide" },
        "children": [ { "name": "Label", "label": { "text": "PLAY", "size": 34 } } ] } ] },
    { "template": "Cone", "name": "Cone1", "position": [2, 0, 5],
      "children": [ { "name": "Tip", "rotation": [0, 90, 0] }, { "name": "Base" } ] },
    { "template": "box", "name": "Box1", "rotation": 45 } ] }
=== templates/box.json
{ "mesh": { "shape": "box" }, "collider": { "size": [1, 1, 1], "trigger": true }, "tag": "Zone" }
""")
    write("scene_loader", "nested", '{ "objects": [ { "name": "A", "tag": ' + "[" * 300 + "]" * 300 + " } ] }\n")
    write("scene_loader", "numbers", '{ "objects": [ { "name": "A", "position": [1e400, -1e39, 18446744073709551615], "scale": 1e-400 } ] }\n')


def op(kind, file):
    return bytes([(kind << 2) | file])


def u16(n):
    return struct.pack("<H", n)


def save_seeds():
    main, wal, good = 0, 1, 2
    seeds = {
        "none": b"",
        "main-empty": op(0, main) + u16(0),
        "main-cut-24576": op(0, main) + u16(24576),
        "main-cut-100": op(0, main) + u16(100),
        "header-zeroed": op(1, main) + u16(0) + bytes([15]) + bytes(16) + op(1, main) + u16(16) + bytes([15]) + bytes(16),
        "root-page-overwritten": op(1, main) + u16(4096) + bytes([15]) + b"\xff" * 16,
        "value-byte-flipped": op(2, main) + u16(4096 * 2 - 40) + b"\x01",
        "wal-byte-flipped": op(2, wal) + u16(32 + 24 + 4000) + b"\x10",
        "wal-torn": op(0, wal) + u16(32 + 4120 + 1000),
        "wal-deleted": op(3, wal),
        "main-deleted": op(3, main),
        "main-deleted-copy-flipped": op(3, main) + op(2, good) + u16(4096 + 300) + b"\x80",
        "copy-deleted-main-cut": op(3, good) + op(0, main) + u16(8192),
        "foreign-wal": op(4, wal) + bytes((i * 37 + 11) & 0xFF for i in range(4096)),
        "other-file": op(4, main) + b"SQLite format 3\x00" + bytes(84) + b"not a table of ours",
        "text-file": op(4, main) + b"{ \"Dollars\": 15000 }\n",
    }
    for name, data in seeds.items():
        write("save_open", name, data)


def scenario_seeds():
    write("scenario", "menu", "wait 1.5\nprint scene\nprint shown MAINMENU.InfoPanel\nset store GetInfo 1\ntap button:MAINMENU.play\nwait 1\nprint shown MAINMENU.geragepanel\nprint log\nprint ads\n")
    write("scenario", "profile", """wait 1.5
tap UserInfo.Nameholder
type Alex "the driver"
clear
type Zoë
call UserInfo.SelectProfile 2
call UserInfo.SelectCountry 3
call UserInfo.Gender 0
tap button:UserInfo.Save
print store UserName
wait 2.5
print store Dollars
""")
    write("scenario", "garage", """set store GetInfo 1
set store Dollars 2147483647
wait 1.5
tap button:MAINMENU.shop
wait 0.5
place GaragePlayer at tagged:StopGarage:4
print value Store.CarNo
walk 0 -1
wait 1
walk 0 0
tap button:Store.BuyMethod
print store Dollars
key up down
frames 10
key up up
""")
    write("scenario", "course", """set store GetInfo 1
wait 1.5
tap button:MAINMENU.play
wait 3.5
tap button:MAINMENU.Equip
wait 0.5
tap button:MAINMENU.modetwo
wait 1
tap LevelLockImagesM2.level1
tap button:MAINMENU.SelectLevelM2
wait 1.5
print scene
drive 1 0
wait 1
print speed
handbrake on
drive 0 0 1
""")
    write("scenario", "bounds", "wait 1e300\n")
    write("scenario", "bad-lines", """frames 99999999999999999999
set value MAINMENU.LevelNo 99999999999
call UserInfo.SelectProfile -2147483648
tap 1e300 5
place GaragePlayer 1e39 0 0
type "not closed
print text LevelLockImages.levels[18446744073709551615]>4294967296
""")


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(kerbside VERSION ([0-9.]+)", f.read()).group(1)


def fnv1a(data, h=2166136261):
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def recording(lines, state, count=None):
    """A recording as --record writes it: its lines, then the end line, the check over both."""
    text = "".join(line + "\n" for line in lines)
    end = '{"end":%s,"lines":%s,"check":"' % (state, len(lines) if count is None else count)
    return text + end + "%08x" % fnv1a((text + end).encode()) + '"}\n'


def replay_seeds():
    head = lambda **change: json.dumps(dict({"fps": 60, "fresh": True, "kerbside_recording": 2,
                                             "seed": 1, "version": version()}, **change),
                                       separators=(",", ":"), sort_keys=True)
    scenes = ['{"car":0,"course":0,"f":0,"level":0,"scene":"Splash"}',
              '{"car":0,"course":0,"f":60,"level":0,"scene":"Garage"}']
    inputs = ['{"direct":"set store GetInfo 1","f":0}',
              '{"drive":[0.5,0,-0.25,false],"f":70}', '{"f":75,"walk":[0,-1]}',
              '{"f":80,"keys":["up","w"]}', '{"down":[-1,640,360,1280,720],"f":90}',
              '{"f":91,"up":[-1,640,360,1280,720]}', '{"f":92,"type":"Alex"}',
              '{"backspace":1,"f":93}']
    write("replay", "menu", recording([head()] + scenes + inputs, '{"steps":120}'))
    write("replay", "wrong-types", recording([head(fps="60", seed=-1)] + scenes,
                                             '{"steps":"many"}'))
    write("replay", "endless", recording([head()] + scenes, '{"steps":1000000000}'))
    write("replay", "bad-inputs", recording([head()] + [
        '{"drive":["full",0,0,false],"f":5}', '{"f":1e30,"walk":[0,1]}',
        '{"f":5,"keys":[1,2]}', '{"down":[1,2,3],"f":5}'], '{"steps":10}'))
    write("replay", "end-outside", recording([head()] + scenes, '[1,2]', count='"3"'))


if __name__ == "__main__":
    scene_seeds()
    save_seeds()
    scenario_seeds()
    replay_seeds()
    sys.exit(0)
