// ifdef / ifndef with else: a name is defined when a type or a global of
// that name exists at that point; skipped blocks are only cut into tokens.
ifdef I { fun f = 1 ;; } else { fun f = 2 ;; }
ifndef I { fun g = 1 ;; } else { fun g = 2 ;; }
ifdef Nothing { fun h = "skipped { nested } { }" ;; this is not Yarlo ( } else { fun h = 3 ;; }
ifndef Nothing { var v = 4 ;; }
ifdef v { ifdef f { fun k = 5 ;; } }
ifndef k { fun k = 6 ;; }
ifdef Secholn { fun native = 7 ;; }
ifdef later { fun l = 0 ;; } else { fun l = 8 ;; }
fun later = 0 ;;
ifdef later { fun m = 9 ;; }
ifdef I { } else { }

fun main args =
  Iecholn f; Iecholn g; Iecholn h; Iecholn v; Iecholn k; Iecholn native; Iecholn l; Iecholn m;
  0 ;;
