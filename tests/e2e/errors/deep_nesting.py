"""Sources nested far deeper than the compiler's limit, one per construct,
written by the deep_*.setup cases: each must be a compile error, not a
crash."""

N = 100000

SOURCES = {
    "parens": lambda n: "fun main args = Iecholn " + "(" * n + "1" + ")" * n + "; 0 ;;\n",
    "unary": lambda n: "fun main args = Iecholn " + "- ~ " * n + "1; 0 ;;\n",
    "not": lambda n: "fun main args = Iecholn " + "! " * n + "1; 0 ;;\n",
    "pattern": lambda n: "fun main args = let 1 -> " + "[" * n + "x" + "]" * n + " in 0 ;;\n",
    "ifdef": lambda n: "ifdef I { " * n + "fun main args = 0 ;;" + " }" * n + "\n",
    "update": lambda n: "fun main args = let [1] -> t in update t with " + "[" * n + "5" + "]" * n + " ;;\n",
    "let": lambda n: "fun main args = " + "let 1 -> x in " * n + "x ;;\n",
    "elseif": lambda n: "fun main args = if args == nil then 0 " + "else if args == nil then 1 " * n + "else 2 ;;\n",
}


def write(kind):
    open("deep.yrl", "w").write(SOURCES[kind](N))
