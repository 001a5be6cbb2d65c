#!/usr/bin/env python3
"""Writes data/prefabs/City.json, the idle city every city level ends in.

Seven rows, 7 units apart: the main area of row r stands at x = -2.5 with its building behind it,
the environment area at x = +2.5 with its two side buildings behind it. The corridor at x = -0.2
stays free of bodies, so the figure can walk from row to row. The prefab's origin is where the
stack merges; rows start 4 units ahead of it.
"""
import json
import os

NAMES = ["One", "Two", "Three", "Four", "Five", "Six", "Seven"]
COLOURS = ["Coral", "Teal", "Sun", "Violet", "Lime", "Sky", "Peach"]
HEIGHTS = [2.4, 2.8, 3.2, 3.6, 4.2, 5.0, 5.8]
ROW0, ROW_STEP = 4.0, 7.0
MAIN_X, ENV_X = -2.5, 2.5
TEXT_TILT = 50  # faces the city camera, which looks down at about 40 degrees


def row_z(r):
    return ROW0 + ROW_STEP * r


def building(name, pos, size, material):
    return {
        "name": name, "tag": "Building", "position": pos, "scale": size,
        "components": [
            {"type": "MeshRenderer", "fields": {"mesh": "rounded_box", "materials": [f"asset:materials/{material}"]}},
            {"type": "BoxCollider"},
        ],
    }


def area_children(prefix, hit_local):
    return [
        {"name": "Plate", "position": [0, 0.01, 0], "scale": [1.8, 0.02, 1.8],
         "components": [{"type": "MeshRenderer", "fields": {"mesh": "box", "materials": ["asset:materials/CityArea"]}}]},
        {"name": "Counter", "position": [0, 0.12, -0.1], "rotation": [TEXT_TILT, 0, 0],
         "components": [{"type": "TextMesh", "fields": {"text": "0/0", "color": [1, 1, 1, 1], "fontSize": 0.42, "bold": True}}]},
        {"name": "HitPoint", "position": hit_local},
    ]


PETS = ["Dog", "Cat", "Fox", "Pig", "Rabbit", "Lama", "Pengu", "Goat"]
PET_SCALE = 2.2  # the corner's group is scaled by 0.22, like the copy a gift makes
SLOT, SLOT_GAP = 118, 128


def rect(anchor, pos, size, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
                                                "anchoredPosition": list(pos), "sizeDelta": list(size)}}


def fill():
    return {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                                                "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}}


def label(name, text, size, colour=(1, 1, 1, 1), pos=None, box=None):
    r = fill() if pos is None else rect((0.5, 0.5), pos, box)
    return {"name": name, "components": [r, {"type": "Text", "fields": {"text": text, "fontSize": size, "color": list(colour)}}]}


def pets():
    """The walking pets (one shown: the active one) and the pet corner on the city's screen."""
    order = [{"ref": f"City/PetCanvas/PetCorner/Slots/Slot{n}", "component": "PetSlotBehaviour"} for n in PETS]
    walkers = [{"name": "SpawnPoint", "position": [0.45, 0, -0.55]}]
    for name in PETS:
        walkers.append({"name": name, "active": False, "scale": PET_SCALE, "components": [
            {"type": "MeshRenderer", "fields": {"mesh": f"pet_{name.lower()}", "materials": ["asset:materials/PetCoat"]}},
            {"type": "DogBehaviour", "fields": {"RunSpeed": 1.0, "WalkSpeed": 0.5}}]})
    slots = []
    for i, name in enumerate(PETS):
        col, row = i % 4, i // 4
        path = f"City/PetCanvas/PetCorner/Slots/Slot{name}"
        slots.append({"name": f"Slot{name}", "components": [
            rect((0, 1), (SLOT / 2 + col * SLOT_GAP, -SLOT / 2 - row * SLOT_GAP), (SLOT, SLOT)),
            {"type": "Image", "fields": {"color": [1, 1, 1, 1], "raycastTarget": False}},
            {"type": "PetSlotBehaviour", "fields": {
                "petTypes": i,
                "myImage": {"ref": path, "component": "Image"},
                "LockObj": {"ref": f"{path}/Lock"},
                "whatWillInstantiate": {"ref": f"City/Pets/{name}"},
                "spawnPoint": {"ref": "City/Pets/SpawnPoint"},
                "PetOn": {"ref": f"{path}/PetOn"},
                "PetOff": {"ref": f"{path}/PetOff"},
                "petClaimButton": {"ref": "City/PetCanvas/PetCorner/ClaimButton"}}}],
            "children": [
                {"name": "Inner", "components": [rect((0.5, 0.5), (0, 0), (SLOT - 14, SLOT - 14)),
                                                 {"type": "Image", "fields": {"color": [0.22, 0.26, 0.36, 1], "raycastTarget": False}}],
                 "children": [label("Name", name.upper(), 26, pos=(0, -30), box=(SLOT - 14, 34)),
                              {"name": "Icon", "components": [rect((0.5, 0.5), (0, 12), (56, 56)),
                                                              {"type": "Image", "fields": {"sprite": "star", "color": list(PET_ICON[i]), "raycastTarget": False}}]}]},
                {"name": "Lock", "components": [rect((0.5, 0.5), (0, 0), (SLOT - 14, SLOT - 14)),
                                                {"type": "Image", "fields": {"color": [0.05, 0.05, 0.1, 0.62], "raycastTarget": False}}],
                 "children": [label("Mark", "?", 60)]},
                {"name": "PetOn", "active": False, "components": [rect((1, 1), (-14, -14), (34, 34)),
                                                                  {"type": "Image", "fields": {"sprite": "circle", "color": [0.2, 0.85, 0.3, 1], "raycastTarget": False}}]},
                {"name": "PetOff", "active": False, "components": [rect((1, 1), (-14, -14), (34, 34)),
                                                                   {"type": "Image", "fields": {"sprite": "circle", "color": [0.55, 0.55, 0.6, 1], "raycastTarget": False}}]},
            ]})
    corner = {"name": "PetCorner", "active": False, "components": [rect((0, 1), (28, -150), (4 * SLOT_GAP - 10, 2 * SLOT_GAP + 110), (0, 1))],
              "children": [
                  {"name": "Slots", "components": [rect((0, 1), (0, 0), (4 * SLOT_GAP, 2 * SLOT_GAP), (0, 1))], "children": slots},
                  {"name": "ClaimButton", "components": [
                      rect((0, 1), (0, -2 * SLOT_GAP - 6), (300, 92), (0, 1)),
                      {"type": "Image", "fields": {"color": [0.98, 0.62, 0.16, 1]}},
                      {"type": "Button", "fields": {"onClick": ["RandomPetRewardSystem.PremiumObjectRequestRewarded"]}},
                      {"type": "RandomPetRewardSystem", "fields": {"slots": order, "pickOrderList": order}}],
                   "children": [label("Label", "FREE PET", 44),
                                {"name": "Video", "components": [rect((1, 0.5), (-30, 0), (34, 34)),
                                                                 {"type": "Image", "fields": {"sprite": "triangle", "color": [1, 1, 1, 1], "raycastTarget": False}}]}]},
                  {"name": "ReminderText", "active": False, "components": [
                      rect((0, 1), (0, -2 * SLOT_GAP - 6), (500, 92), (0, 1)),
                      {"type": "Text", "fields": {"text": "ALL PETS FOUND", "fontSize": 40, "color": [1, 1, 1, 1], "alignment": 0}}]},
              ]}
    check = {f: {"ref": f"City/Pets/{f}"} for f in PETS}
    check.update({"petClaimButton": {"ref": "City/PetCanvas/PetCorner/ClaimButton"},
                  "reminderText": {"ref": "City/PetCanvas/PetCorner/ReminderText"},
                  "petSlotList": [{"ref": f"City/PetCanvas/PetCorner/Slots/Slot{n}", "component": "PetSlotBehaviour"} for n in PETS]})
    canvas = {"name": "PetCanvas", "components": [
        {"type": "Canvas", "fields": {"sortingOrder": -1}}, {"type": "RectTransform"},
        {"type": "CheckPets", "fields": check}],
        "children": [corner]}
    return {"name": "Pets", "scale": 0.22, "children": walkers}, canvas


PET_ICON = [(0.78, 0.52, 0.3, 1), (0.62, 0.62, 0.68, 1), (1.0, 0.5, 0.15, 1), (1.0, 0.68, 0.72, 1),
            (0.96, 0.96, 0.96, 1), (0.96, 0.88, 0.7, 1), (0.3, 0.32, 0.4, 1), (0.85, 0.85, 0.8, 1)]


def popup(area_path, text, width=330):
    """The pop-up over a premium spot: a screen whose child 0 is the frame that follows the spot."""
    return {"name": "RewardCanvas", "active": False, "components": [
        {"type": "Canvas", "fields": {"sortingOrder": 1}}, {"type": "RectTransform"}],
        "children": [{"name": "PopUp", "components": [rect((0, 0), (0, 0), (width, 150))], "children": [
            {"name": "Image", "components": [fill(), {"type": "Image", "fields": {"color": [1, 1, 1, 0.95]}}], "children": [
                {"name": "Title", "components": [rect((0.5, 1), (0, -34), (width - 20, 50)),
                                                 {"type": "Text", "fields": {"text": text, "fontSize": 36, "color": [0.2, 0.22, 0.3, 1]}}]},
                {"name": "VideoButton", "components": [
                    rect((0.5, 0), (0, 46), (width - 60, 72)),
                    {"type": "Image", "fields": {"color": [0.2, 0.75, 0.35, 1]}},
                    {"type": "Button", "fields": {"onClick": ["ButtonRelay.Relay"]}},
                    {"type": "ButtonRelay", "fields": {"target": {"ref": area_path, "component": "PremiumAreaBehaviour"},
                                                       "operation": "PremiumObjectRequestRewarded"}}],
                 "children": [label("Label", "GET IT", 38),
                              {"name": "Video", "components": [rect((1, 0.5), (-28, 0), (30, 30)),
                                                               {"type": "Image", "fields": {"sprite": "triangle", "color": [1, 1, 1, 1], "raycastTarget": False}}]}]}]}]}]}


def premium():
    """The unicorn, the scooter and the extra money: spots south and west of the rows."""
    spots = []
    for name, kind, pos, text, colour in [("Unicorn", 0, [-5.2, 0, 0.6], "UNICORN", [1.0, 0.55, 0.85, 0.9]),
                                          ("Scooter", 1, [5.2, 0, 0.6], "SCOOTER", [1.0, 0.45, 0.35, 0.9]),
                                          ("ExtraMoney", 3, [-6.0, 0, 9.0], "+100 MEN", [1.0, 0.82, 0.2, 0.9])]:
        path = f"City/Premium/{name}/Area"
        # Turned flat so its sprite lies on the ground; the trigger box is given in the turned frame.
        area = {"name": "Area", "position": [0, 0.02, 0], "rotation": [90, 0, 0], "components": [
            {"type": "SpriteRenderer", "fields": {"sprite": "circle", "color": colour, "size": [1.7, 1.7]}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0, -0.3], "size": [1.7, 1.7, 0.6]}},
            {"type": "PremiumAreaBehaviour", "fields": {
                "premiumAreas": kind, "yOffset": 1.6,
                "rewardCanvas": {"ref": f"{path}/RewardCanvas"},
                "Image": {"ref": f"{path}/RewardCanvas/PopUp/Image"}}}],
            "children": [
                {"name": "Ring", "position": [0, 0, -0.01], "scale": [2.0, 2.0, 1.0],
                 "components": [{"type": "MeshRenderer", "fields": {"mesh": "ring", "materials": ["asset:materials/CitySun"]}}]},
                popup(path, text),
                {"name": "Label", "position": [0, -0.62, -0.1], "rotation": [TEXT_TILT - 90, 0, 0],
                 "components": [{"type": "TextMesh", "fields": {"text": text, "color": [1, 1, 1, 1], "fontSize": 0.3, "bold": True}}]},
            ]}
        spots.append({"name": name, "position": pos, "children": [area]})
    mounts = [
        {"name": "Unicorn", "tag": "Animal", "position": [-5.2, 0, -1.7], "scale": 0.45, "components": [
            {"type": "MeshRenderer", "fields": {"mesh": "unicorn", "materials": ["asset:materials/PetCoat"]}},
            {"type": "Animator", "fields": {"controller": "asset:animators/IdleStackMan"}},
            {"type": "Rigidbody", "fields": {"useGravity": False, "isKinematic": True, "constraints": 116}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1.3, 0], "size": [1.0, 2.6, 2.4]}}]},
        {"name": "Scooter", "tag": "Scooter", "position": [5.2, 0, -1.7], "scale": 0.6, "components": [
            {"type": "MeshRenderer", "fields": {"mesh": "scooter", "materials": ["asset:materials/PetCoat"]}},
            {"type": "Rigidbody", "fields": {"useGravity": False, "isKinematic": True, "constraints": 116}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.7, 0], "size": [0.8, 1.4, 1.6]}}]},
    ]
    return {"name": "Premium", "children": spots}, {"name": "Mounts", "children": mounts}


WHEEL_PARTS = [0, 1, 2, 3, 0, 1, 2, 3]  # x2, x3, x5, tigerPet, matching the disc's wedge colours
WHEEL_TEXT = ["x2", "x3", "x5", "TIGER"]


def wheel():
    """The fortune wheel on the west side, facing the camera, with its walk-on spot in front."""
    import math
    parts = []
    for i, kind in enumerate(WHEEL_PARTS):
        a = (i + 0.5) * 2 * math.pi / 8
        x, y = math.sin(a) * 0.36, math.cos(a) * 0.36
        parts.append({"name": f"Part{i}", "tag": "FortunePartCollider", "position": [round(x, 4), round(y, 4), 0.04],
                      "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 0.05}},
                                     {"type": "FortunePartBeh", "fields": {"myRewardType": kind}}],
                      "children": [{"name": "Text", "position": [0, 0, 0.02], "rotation": [0, 180, -math.degrees(a)],
                                    "components": [{"type": "TextMesh", "fields": {"text": WHEEL_TEXT[kind], "color": [1, 1, 1, 1],
                                                                                    "fontSize": 0.09, "bold": True}}]}]})
    wheel_main = {"name": "WheelMain", "position": [0, 1.25, 0], "rotation": [0, 180, 0], "scale": 0.75, "children": [
        {"name": "Rotating", "components": [{"type": "MeshRenderer", "fields": {"mesh": "wheel_disc", "materials": ["asset:materials/PetCoat"]}}],
         "children": parts},
        {"name": "Pointer", "position": [0, 0.5, 0.06], "rotation": [0, 0, 180], "scale": [0.1, 0.12, 0.04], "components": [
            {"type": "MeshRenderer", "fields": {"mesh": "arrow", "materials": ["asset:materials/Red"]}},
            {"type": "Rigidbody", "fields": {"useGravity": False, "isKinematic": True}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1.0, 0], "size": [0.6, 1.2, 3.0]}},
            {"type": "LuckyRewardPointer"}]}]}
    spin = {"name": "RewardCanvas", "active": False, "components": [
        {"type": "Canvas", "fields": {"sortingOrder": 1}}, {"type": "RectTransform"}],
        "children": [{"name": "SpinButton", "components": [
            rect((0.5, 0), (0, 330), (460, 130)),
            {"type": "Image", "fields": {"color": [0.2, 0.75, 0.35, 1]}},
            {"type": "Button", "fields": {"onClick": ["ButtonRelay.Relay"]}},
            {"type": "ButtonRelay", "fields": {"target": {"ref": "City/Wheel/Spot", "component": "LuckywheelBehaviour"},
                                               "operation": "FortuneWheelRequestRewarded"}}],
            "children": [label("Label", "CLAIM", 60),
                         {"name": "Video", "components": [rect((1, 0.5), (-40, 0), (44, 44)),
                                                          {"type": "Image", "fields": {"sprite": "triangle", "color": [1, 1, 1, 1], "raycastTarget": False}}]}]},
            # Without a video the focused wheel would hold the figure for good; this lets it go.
            {"name": "NoThanks", "components": [
                rect((0.5, 0), (0, 190), (360, 90)),
                {"type": "Image", "fields": {"color": [0.35, 0.38, 0.45, 0.9]}},
                {"type": "Button", "fields": {"onClick": ["ButtonRelay.Relay"]}},
                {"type": "ButtonRelay", "fields": {"target": {"ref": "City/Wheel/Spot", "component": "LuckywheelBehaviour"},
                                                   "operation": "GoDefaultPos"}}],
             "children": [label("Label", "NO THANKS", 44)]}]}
    return {"name": "Wheel", "position": [-6.2, 0, 17.0], "children": [
        {"name": "Stand", "position": [0, 0.0, 0.6], "children": [
            {"name": "Post", "position": [0, 0.45, 0.05], "scale": [0.12, 0.45, 0.12],
             "components": [{"type": "MeshRenderer", "fields": {"mesh": "cylinder", "materials": ["asset:materials/Steel"]}}]},
            {"name": "Base", "position": [0, 0.05, 0.05], "scale": [0.9, 0.1, 0.5],
             "components": [{"type": "MeshRenderer", "fields": {"mesh": "rounded_box", "materials": ["asset:materials/CityViolet"]}},
                            {"type": "BoxCollider"}]}]},
        dict(wheel_main, position=[0, 1.25, 0.6]),
        {"name": "Spot", "position": [0, 0, -0.9], "components": [
            {"type": "SpriteRenderer", "fields": {"sprite": "star", "color": [1.0, 0.85, 0.3, 0.9], "size": [1.4, 1.4]}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.3, 0], "size": [1.4, 0.6, 1.2]}},
            {"type": "LuckywheelBehaviour", "fields": {
                "RewardCanvas": {"ref": "City/Wheel/Spot/RewardCanvas"},
                "wheelMain": {"ref": "City/Wheel/WheelMain"},
                "wheelRotating": {"ref": "City/Wheel/WheelMain/Rotating"},
                "rotateSpeed": 140}}],
         "children": [spin]}]}


def passers_by():
    """Passers-by strolling the city's edges, each with a name over its head."""
    people = []
    # One strolls the main street of the first rows, where the figure comes by; two keep to the edges.
    for i, (path, colour) in enumerate([([[-0.2, 0, 4.6], [-0.2, 0, 12.5]], "CityTeal"),
                                        ([[-7.4, 0, 24], [-7.4, 0, 46]], "CityCoral"),
                                        ([[-6, 0, 49.4], [6, 0, 49.4]], "CityViolet")]):
        people.append({"name": f"Npc{i + 1}", "position": path[0], "components": [
            {"type": "PathFollower", "fields": {"points": path, "speed": 0.4, "endOfPath": 1, "localSpace": True}},
            {"type": "NpcBehaviour"}],
            "children": [
                {"name": "Body", "scale": 0.9, "components": [
                    {"type": "SkinnedMeshRenderer", "fields": {"mesh": "figure", "materials": [f"asset:materials/{colour}"]}},
                    {"type": "Animator", "fields": {"controller": "asset:animators/Npc"}}]},
                {"name": "Name", "position": [0, 1.25, 0], "rotation": [TEXT_TILT, 0, 0], "components": [
                    {"type": "TextMesh", "fields": {"text": "", "color": [1, 1, 1, 1], "fontSize": 0.28, "bold": True}},
                    {"type": "RandomNameGenarator"}]}]})
    return {"name": "PassersBy", "children": people}


def mesh(name, pos, scale, shape, material, rotation=None):
    o = {"name": name, "position": pos, "scale": scale,
         "components": [{"type": "MeshRenderer", "fields": {"mesh": shape, "materials": [f"asset:materials/{material}"]}}]}
    if rotation:
        o["rotation"] = rotation
    return o


def bus():
    """The bus: its stop in the south-east corner starts it; it drives in from the east and parks beside
    the merge point, its door towards the stop and the camera, and counts its passengers as it swells.
    Parked there it never stands between the camera and an area.

    The bus's origin is its front bumper (world x 0 once parked); the body's parts (windows, door,
    lights) are its children, so the body's swell carries them.
    """
    stop = "City/BusStop"
    body = []
    # Window bands in the body's unit frame; the door side (south, towards the camera) has its door
    # near the back, where the counts come out.
    for i, x in enumerate([-0.36, -0.22, -0.08, 0.06, 0.38]):
        body.append(mesh(f"WindowS{i}", [x, 0.16, -0.505], [0.11, 0.3, 0.02], "box", "BusGlass"))
    for i in range(5):
        body.append(mesh(f"WindowN{i}", [round(-0.3 + 0.14 * i, 3), 0.16, 0.505], [0.11, 0.3, 0.02], "box", "BusGlass"))
    body += [
        mesh("Windscreen", [-0.505, 0.12, 0], [0.02, 0.4, 0.8], "box", "BusGlass"),
        mesh("RearWindow", [0.505, 0.16, 0], [0.02, 0.3, 0.7], "box", "BusGlass"),
        mesh("Door", [0.22, -0.05, -0.505], [0.1, 0.72, 0.02], "box", "BusGlass"),
        mesh("LightL", [-0.505, -0.3, -0.32], [0.02, 0.1, 0.14], "box", "CitySun"),
        mesh("LightR", [-0.505, -0.3, 0.32], [0.02, 0.1, 0.14], "box", "CitySun"),
        mesh("Stripe", [0, -0.18, 0], [1.01, 0.05, 1.01], "box", "PetCoat"),
    ]
    wheels = []
    for i, x in enumerate([1.0, 3.3]):
        for side, z in (("S", -0.6), ("N", 0.6)):
            wheels.append(mesh(f"Wheel{side}{i}", [x, 0.3, z], [0.56, 0.1, 0.56], "cylinder", "BusTyre", [90, 0, 0]))
            wheels.append(mesh(f"Hub{side}{i}", [x, 0.3, z * 1.05], [0.26, 0.1, 0.26], "cylinder", "Steel", [90, 0, 0]))
    the_bus = {"name": "Bus", "active": False, "position": [14, 0, 0], "components": [
        {"type": "Animator", "fields": {"controller": "asset:animators/Bus"}},
        {"type": "ButtonRelay", "fields": {"target": {"ref": stop, "component": "BusBehaviour"}, "operation": "DoEffect"}}],
        "children": [
            {"name": "Body", "position": [2.2, 0.95, 0], "scale": [3.4, 1.3, 1.3], "components": [
                {"type": "SkinnedMeshRenderer", "fields": {"mesh": "rounded_box", "materials": ["asset:materials/Bus"]}}],
             "children": body},
            *wheels,
            {"name": "Door", "position": [2.95, 1.0, -0.95]}]}
    sign = [
        {"name": "Area", "position": [0, 0.02, 0], "rotation": [90, 0, 0], "components": [
            {"type": "SpriteRenderer", "fields": {"sprite": "circle", "color": [0.3, 0.75, 1.0, 0.9], "size": [1.5, 1.5]}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0, -0.3], "size": [1.5, 1.5, 0.6]}},
            {"type": "TriggerRelay", "fields": {"target": {"ref": stop, "component": "BusBehaviour"}, "operation": "StartBus"}}],
         "children": [{"name": "Label", "position": [0, -0.05, -0.1], "rotation": [TEXT_TILT - 90, 0, 0],
                       "components": [{"type": "TextMesh", "fields": {"text": "BUS", "color": [1, 1, 1, 1], "fontSize": 0.36, "bold": True}}]}]},
        mesh("Pole", [0.95, 0.7, 0.3], [0.07, 0.7, 0.07], "cylinder", "Steel"),
        mesh("Sign", [0.95, 1.45, 0.3], [0.5, 0.34, 0.06], "rounded_box", "CitySky"),
        {"name": "SignText", "position": [0.95, 1.45, 0.26], "components": [
            {"type": "TextMesh", "fields": {"text": "BUS", "color": [1, 1, 1, 1], "fontSize": 0.2, "bold": True}}]},
    ]
    return {"name": "BusStop", "position": [0, 0, -1.1], "components": [
        {"type": "BusBehaviour", "fields": {
            "Bus": {"ref": f"{stop}/Bus"},
            "XText": "asset:prefabs/BusText",
            "busDoor": {"ref": f"{stop}/Bus/Door"},
            "skinnedMeshRenderer": {"ref": f"{stop}/Bus/Body", "component": "SkinnedMeshRenderer"},
            "StickMat": "asset:materials/StickMan",
            "BusMat": "asset:materials/Bus"}}],
        "children": [the_bus, {"name": "Stop", "position": [2.8, 0, -1.5], "children": sign}]}


def main():
    children = []
    children.append({
        "name": "Ground", "position": [0, -0.06, 23.5], "scale": [16, 0.1, 54],
        "components": [{"type": "MeshRenderer", "fields": {"mesh": "box", "materials": ["asset:materials/CityGround"]}}],
    })
    # Walls, switched on by the merge so the runner never meets them.
    walls = []
    for name, pos, size in [("West", [-8.2, 0.5, 23.5], [0.4, 1, 55]), ("East", [8.2, 0.5, 23.5], [0.4, 1, 55]),
                            ("North", [0, 0.5, 51], [16.8, 1, 0.4]), ("South", [0, 0.5, -3.6], [16.8, 1, 0.4])]:
        walls.append({"name": name, "position": pos, "components": [{"type": "BoxCollider", "fields": {"size": size}}]})
    children.append({"name": "Colliders", "active": False, "children": walls})

    buildings, areas, envs, checkers, parks = [], [], [], [], []
    for r in range(7):
        z = row_z(r)
        h = HEIGHTS[r]
        buildings.append(building(f"Building{NAMES[r]}", [MAIN_X, h / 2, z + 3.0], [2.6, h, 2.2], f"City{COLOURS[r]}"))
        side_h = 1.6 + 0.25 * r
        c2 = COLOURS[(r + 3) % 7]
        buildings.append(building(f"Side{NAMES[r]}A", [1.6, side_h / 2, z + 3.0], [1.5, side_h, 1.8], f"City{c2}"))
        buildings.append(building(f"Side{NAMES[r]}B", [3.5, (side_h + 0.6) / 2, z + 3.0], [1.5, side_h + 0.6, 1.8],
                                  f"City{COLOURS[(r + 5) % 7]}"))
        main_name, env_name = f"SpendArea{NAMES[r]}", f"EnviromentArea{NAMES[r]}"
        checker = None
        if r < 6:
            checker = {"ref": f"City/Checkers/Checker{r // 2 + 1}", "component": "AreaUpgradeChecker"}
        areas.append({
            "name": main_name, "position": [MAIN_X, 0, z],
            "components": [
                {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.3, 0], "size": [1.8, 0.6, 1.8]}},
                {"type": "SpendAreaBehaviour", "fields": {
                    "building": {"ref": f"City/Buildings/Building{NAMES[r]}"},
                    "spendObjects": r,
                    "reqiuredText": {"ref": f"City/Areas/{main_name}/Counter", "component": "TextMesh"},
                    "GrayShader": "grey", "ToonyShader": "toony",
                    "paintBallHitPoint": {"ref": f"City/Areas/{main_name}/HitPoint"},
                    "enviromentSpendArea": {"ref": f"City/EnviromentAreas/{env_name}"}}},
            ],
            "children": area_children(main_name, [0, 1.2, 1.9]),
        })
        env_fields = {
            "spendObjects": r,
            "sideBuildings": [{"ref": f"City/Buildings/Side{NAMES[r]}A"}, {"ref": f"City/Buildings/Side{NAMES[r]}B"}],
            "reqiuredText": {"ref": f"City/EnviromentAreas/{env_name}/Counter", "component": "TextMesh"},
            "GrayShader": "grey", "ToonyShader": "toony",
            "paintBallHitPoint": {"ref": f"City/EnviromentAreas/{env_name}/HitPoint"},
        }
        if checker:
            env_fields["MyChecker"] = checker
        envs.append({
            "name": env_name, "position": [ENV_X, 0, z],
            "components": [
                {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.3, 0], "size": [1.8, 0.6, 1.8]}},
                {"type": "EnviromentSpendArea", "fields": env_fields},
            ],
            "children": area_children(env_name, [0, 0.9, 1.9]),
        })
    for k in range(3):
        one, two = 2 * k, 2 * k + 1
        park = f"Park{k + 1}"
        trees = []
        for i, dz in enumerate([0.0, 1.4, 2.8]):
            trees.append({"name": f"Trunk{i}", "position": [6.0, 0.35, row_z(one) + 1.5 + dz], "scale": [0.18, 0.35, 0.18],
                          "components": [{"type": "MeshRenderer", "fields": {"mesh": "cylinder", "materials": ["asset:materials/CityTrunk"]}}]})
            trees.append({"name": f"Crown{i}", "position": [6.0, 1.0, row_z(one) + 1.5 + dz], "scale": 0.8,
                          "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere", "materials": ["asset:materials/CityLeaves"]}}]})
        trees.append({"name": "Fountain", "position": [-0.2, 0.15, row_z(two) - 3.5], "scale": [1.0, 0.3, 1.0],
                      "components": [{"type": "MeshRenderer", "fields": {"mesh": "cylinder", "materials": ["asset:materials/CityTeal"]}}]})
        parks.append({"name": park, "active": False, "children": trees})
        checkers.append({"name": f"Checker{k + 1}", "components": [{"type": "AreaUpgradeChecker", "fields": {
            "AreaOne": {"ref": f"City/EnviromentAreas/EnviromentArea{NAMES[one]}", "component": "EnviromentSpendArea"},
            "AreaTwo": {"ref": f"City/EnviromentAreas/EnviromentArea{NAMES[two]}", "component": "EnviromentSpendArea"},
            "MySplineHold": {"ref": f"City/Parks/{park}"}}}]})

    children += [
        {"name": "Buildings", "children": buildings},
        {"name": "Areas", "children": areas},
        {"name": "EnviromentAreas", "children": envs},
        {"name": "Checkers", "children": checkers},
        {"name": "Parks", "children": parks},
    ]
    walkers, pet_canvas = pets()
    spots, mounts = premium()
    children += [walkers, pet_canvas, spots, mounts, wheel(), passers_by(), bus()]
    city = {
        "name": "City",
        "components": [
            {"type": "CityManager"},
            {"type": "ColliderManager", "fields": {"Colliders": {"ref": "City/Colliders"}}},
            {"type": "BuildingRendererCont", "fields": {"transMat": "asset:materials/BuildingFade"}},
            {"type": "CityScreenOpener", "fields": {"panels": [{"ref": "City/PetCanvas/PetCorner"}]}},
        ],
        "children": children,
    }
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "prefabs", "City.json")
    with open(root, "w") as f:
        json.dump(city, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
