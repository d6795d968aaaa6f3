# The tour notebook, executed as a reader would run it, so that it cannot
# fall out of step with the module.
from conftest import BUILD, ROOT

TOUR = ROOT / "examples" / "python" / "tour.ipynb"


def test_the_tour_notebook_runs_and_shows_its_pictures(tmp_path, monkeypatch):
    import nbclient
    import nbformat

    notebook = nbformat.read(TOUR, as_version=4)
    # The kernel, started in another folder, imports the module of this
    # build; its plots are the inline backend's PNGs.
    monkeypatch.delenv("MPLBACKEND", raising=False)
    monkeypatch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    monkeypatch.setenv("PYTHONPATH", str(BUILD.resolve() / "python"))
    client = nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                                     resources={"metadata": {"path": str(tmp_path)}})
    client.execute()
    outputs = [o for cell in notebook.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    pictures = [o for o in outputs if "image/png" in o.get("data", {})]
    # Three plots, and two CAs shown as their rows.
    assert len(pictures) >= 5
    texts = " ".join(o.get("data", {}).get("text/plain", "") for o in outputs)
    assert "<tivra.CA Standard radius=1 states=2 width=401" in texts
