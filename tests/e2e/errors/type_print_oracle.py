#!/usr/bin/env python3
"""Writes the cases type_print_cut and type_print_cut_error: a global whose
type doubles with each of DEPTH applications of 'fun d x = [x x]', so that
it prints as a tree of 2^DEPTH leaves. A printed type keeps its first LIMIT
bytes and ends with "..." when it is longer; the expected lines are built
here from the printed form's definition (a pair prints as "[a b]", I as "I").
Run: python3 type_print_oracle.py FOLDER (writes the four files there)
"""
import os
import sys

DEPTH = 40
LIMIT = 4096


def printed(depth, out, limit):
    """Appends the printed form of the depth-fold pair of I to out (a list of
    pieces), stopping once more than limit bytes are there."""
    if sum(len(p) for p in out) > limit:
        return
    if depth == 0:
        out.append("I")
        return
    out.append("[")
    printed(depth - 1, out, limit)
    out.append(" ")
    printed(depth - 1, out, limit)
    out.append("]")


def shown(depth):
    out = []
    printed(depth, out, LIMIT)
    text = "".join(out)
    return text[:LIMIT] + "..." if len(text) > LIMIT else text


def source(main):
    return "fun d x = [x x] ;;\nvar v = " + "d " * DEPTH + "1 ;;\n" + main


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    t = shown(DEPTH)
    assert len(t) == LIMIT + 3
    # The global compiles and the program runs.
    write(folder, "type_print_cut.yrl", source("fun main args = Iecholn 7; 0 ;;\n"))
    write(folder, "type_print_cut.err",
          "Compiler : d : fun [u0] [u0 u0]\n"
          "Compiler : var v :" + t + "\n"
          "Compiler : main : fun [u0] I\n")
    # A type error on it: both reports show the cut type.
    write(folder, "type_print_cut_error.yrl", source("fun main args = v + 1 ;;\n"))
    write(folder, "type_print_cut_error.err",
          "Compiler : var v :" + t + "\n"
          "Compiler : " + t + " cannot be unified with I\n"
          " " + t + "\n"
          "does not match with\n"
          " I\n"
          "Compiler : error compiling function 'main'\n"
          "Syntax error (-5)\n")


if __name__ == "__main__":
    main()
