// Echo formats: no separators, NUL bytes, nil, lists and lists of lists.
fun main args =
  Iecho 5; Iecho nil; Iecholn (-7); Iecholn nil;
  Secho "a\zb"; Secholn "|";
  Secholn "a\zb";
  Secho nil; Secholn nil;
  Fecho 1.5; Fecho nil; Fecholn 1.0 /. 10.0;
  Fecholn pow 10.0 20.0;
  Fecholn nil;
  listIecho nil; Secholn "";
  listIecho 1::nil::3::nil; Secholn "";
  listIecholn 1::2::nil;
  listIecholn nil;
  listSecho "a"::nil::"b\zc"::nil; Secholn "";
  listSecholn "x"::nil;
  listFecho 1.5::nil; Secholn "";
  listFecholn 0.25::(-2.5)::nil::nil;
  listlistIecho nil;
  listlistIecho nil::nil;
  listlistIecho (1::2::nil)::nil::(nil::3::nil)::nil;
  listlistSecho ("a"::"b\zc"::nil)::nil;
  listlistFecho (0.5::nil)::nil;
  Iecholn Iecho 7;
  Secholn Secho "x";
  0;;
