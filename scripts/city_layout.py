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
    city = {
        "name": "City",
        "components": [
            {"type": "CityManager"},
            {"type": "ColliderManager", "fields": {"Colliders": {"ref": "City/Colliders"}}},
            {"type": "BuildingRendererCont", "fields": {"transMat": "asset:materials/BuildingFade"}},
        ],
        "children": children,
    }
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "prefabs", "City.json")
    with open(root, "w") as f:
        json.dump(city, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
