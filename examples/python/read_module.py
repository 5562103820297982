#!/usr/bin/python3
"""Reads every module of the first network once.

Without arguments it runs against the simulator's bench in this process;
with --hardware it uses the networks of the settings files and the USB
interface modules plugged in.
"""

import argparse
import contextlib

import kyrax


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hardware", action="store_true", help="use real controllers instead of the simulator")
    args = parser.parse_args()

    server_context = contextlib.nullcontext(kyrax.Server()) if args.hardware else kyrax.simulate()
    with server_context as server:
        networks = server.find_networks()
        if not networks:
            raise SystemExit("No networks: describe one in ~/.kyraxlibrarysettings.xml or plug in a USB interface module.")
        with networks[0] as network:
            network.connect()
            network.ping()
            print(f"{network.name}: {network.description}, {len(network)} modules")
            for module in network.modules:
                try:
                    print(f"  {module.id} {module.kind:5} {module.read_units():12.5f} {module.units}")
                except kyrax.Error as error:
                    print(f"  {module.id} {module.kind:5} cannot be read: {error}")


if __name__ == "__main__":
    main()
