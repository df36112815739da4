#!/usr/bin/python3
"""Renders discovery configs as Home Assistant's MQTT integration does, with Jinja2.

Reads from stdin {"configs": [{"topic": ..., "payload": {...}}, ...], "state": "<state payload>"}.
A config on <prefix>/device/<node>/config is one device: its abbreviated keys are expanded and
each component of "cmps" takes the options beside "dev", "o" and "cmps" unless it has its own.
Every other config is one entity of the platform its topic names. Each entity's value_template is
rendered with the state as value and, parsed, as value_json, in Home Assistant's sandbox with its
filters that the templates use.

Prints [{"id": ..., "platform": ..., "config": {...}, "rendered": ..., "error": ...}, ...].
"""

import json
import sys

import jinja2.sandbox

DEVICE_KEYS = {"dev": "device", "o": "origin", "cmps": "components"}
COMPONENT_KEYS = {"p": "platform"}


def expanded(options, abbreviations):
    return {abbreviations.get(key, key): value for key, value in options.items()}


def entities(topic, payload):
    levels = topic.split("/")
    if levels[-3] == "device":
        device = expanded(payload, DEVICE_KEYS)
        shared = {key: value for key, value in device.items() if key != "components"}
        for component_id, options in device["components"].items():
            config = dict(shared)
            config.update(expanded(options, COMPONENT_KEYS))
            yield component_id, config.pop("platform"), config
    else:
        yield levels[-2], levels[-4], dict(payload)


def environment():
    env = jinja2.sandbox.ImmutableSandboxedEnvironment()
    env.filters["bitwise_and"] = lambda value, mask: value & mask
    return env


def render(env, config, state):
    variables = {"value": state, "value_json": json.loads(state)}
    try:
        return env.from_string(config["value_template"]).render(variables).strip(), None
    except Exception as error:  # pylint: disable=broad-except
        return None, "%s: %s" % (type(error).__name__, error)


def main():
    request = json.load(sys.stdin)
    env = environment()
    results = []
    for message in request["configs"]:
        for component_id, platform, config in entities(message["topic"], message["payload"]):
            rendered, error = render(env, config, request["state"])
            results.append({"id": component_id, "platform": platform, "config": config,
                            "rendered": rendered, "error": error})
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
