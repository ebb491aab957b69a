def collect(function, args, skip):
    import io, sys, traceback
    out = io.StringIO()
    saved = sys.stdout, sys.stderr
    sys.stdout = sys.stderr = out
    ok = True
    try:
        function(*args)
    except BaseException as error:
        ok = False
        tb = error.__traceback__
        for _ in range(skip):
            tb = tb.tb_next if tb else None
        traceback.print_exception(type(error), error, tb)
    finally:
        sys.stdout, sys.stderr = saved
    return ok, out.getvalue()

def run(source, namespace):
    def execute():
        try:
            code = compile(source, "<console>", "single")
        except SyntaxError:
            code = compile(source, "<console>", "exec")
        exec(code, namespace)
    return collect(execute, (), 2)
